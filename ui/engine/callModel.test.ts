import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import fc from 'fast-check';
import { SessionState, type Invitation, type Referral } from 'sip.js';
import {
  CallWorld,
  FakeAudioContext,
  OWN_DOMAIN,
  WorldInvitation,
  WorldInviter,
  type WorldSession,
} from './callWorld';
import { buildPhoneUnderTest, type PhoneSettings, type PhoneUnderTest } from './phoneUnderTest';
import type { PhoneState } from './store';

// Random sequences of what users and far ends do to several calls at once, checked after every
// step against what the far ends know: every call that is up is shown, our microphone goes only
// where the screen says we talk, each call leaves one true Recents entry, no cue sounds without its
// reason, and an idle phone holds nothing open. A failure names the broken rule and prints the
// shrunk sequence of steps that breaks it.

vi.mock('sip.js', async (importOriginal) => {
  const actual = await importOriginal<typeof import('sip.js')>();
  const world = await import('./callWorld');
  return { ...actual, Inviter: world.WorldInviter, Invitation: world.WorldInvitation };
});

/** Sequences per rule; CALL_MODEL_RUNS asks for more (bench/call-model). */
const RUNS = Number(process.env.CALL_MODEL_RUNS ?? 340);
/**
 * The test run always tries the same sequences, so that its outcome is the code's and not the
 * draw's; the bench draws new ones each time.
 */
const SEED = process.env.CALL_MODEL_RUNS ? undefined : 1215;
/** Calls up or ringing at once, at most, so that sequences reach the crowded cases often. */
const MOST_CALLS = 4;
const REFUSALS = [486, 480, 603, 404] as const;
/** The wall clock, which the fake timers leave alone. */
const realClock = process.hrtime.bigint.bind(process.hrtime);
const MICROPHONES = [
  { id: 'mic-a', label: 'Desk microphone' },
  { id: 'mic-b', label: 'USB headset' },
];

/** One sequence: the far ends and the page, and the phone under test. */
class Run {
  readonly world = new CallWorld();
  readonly phone: PhoneUnderTest;
  dnd = false;
  microphone = 0;
  /** What one step started, to tell its cues from earlier ones. */
  private mark = { ringtones: 0, raises: 0, busyTones: 0 };
  /**
   * The call states published during the step, one list per event: the step's own action, then
   * each round of far-end answers to our re-INVITEs, every answer being a SIP event of its own.
   */
  private published: string[][] = [[]];
  readonly steps: string[] = [];

  constructor(
    settings: PhoneSettings,
    private readonly rule: Rule,
  ) {
    localStorage.clear();
    this.world.install();
    this.phone = buildPhoneUnderTest({
      settings,
      doNotDisturb: () => this.dnd,
      remoteAudio: this.world.remoteAudio,
      media: () => this.world.media as unknown as MediaDevices,
    });
    this.phone.store.subscribe((state, previous) => {
      if (state.callState !== previous.callState) this.published.at(-1)!.push(state.callState);
    });
    this.steps.push(`settings ${JSON.stringify(settings)}`);
  }

  get state(): PhoneState {
    return this.phone.store.state;
  }

  /** Runs one step to its settled end, then holds the phone to the rule. */
  async step(step: Step): Promise<void> {
    this.steps.push(step.toString());
    this.mark = {
      ringtones: this.world.ringtoneStarts,
      raises: this.world.raises,
      busyTones: this.world.busyTones().length,
    };
    this.published = [[]];
    await step.act(this);
    await this.settle();
    const broken = this.rule.check(this, step);
    if (broken) {
      throw new Error(`${this.rule.name}: ${broken}\n  after: ${this.steps.join('\n         ')}`);
    }
  }

  /** Lets promises and zero-delay timers run, the far ends answering our re-INVITEs meanwhile. */
  async settle(): Promise<void> {
    let quiet = 0;
    while (quiet < 2) {
      await vi.advanceTimersByTimeAsync(0);
      this.published.push([]);
      quiet = this.world.answerReInvites() ? 0 : quiet + 1;
    }
  }

  startedInStep() {
    return {
      ringtone: this.world.ringtoneStarts > this.mark.ringtones,
      raise: this.world.raises > this.mark.raises,
      busyTone: this.world.busyTones().length > this.mark.busyTones,
      published: this.published,
    };
  }

  dispose(): void {
    this.phone.dispose();
    this.world.uninstall();
  }
}

type StepKind = 'user' | 'far end' | 'time';

/** One thing a user or a far end does; `when` reads what the screen and the far ends show. */
class Step implements fc.AsyncCommand<Run, Run> {
  constructor(
    private readonly name: string,
    readonly kind: StepKind,
    private readonly when: (run: Run) => boolean,
    readonly act: (run: Run) => void | Promise<void>,
  ) {}
  check(run: Readonly<Run>): boolean {
    return this.when(run as Run);
  }
  run(_model: Run, run: Run): Promise<void> {
    return run.step(this);
  }
  toString(): string {
    return this.name;
  }
}

// ---- What the screen and the far ends show ----

const pick = <T>(list: readonly T[], index: number): T | undefined => list[index % list.length];
const open = (state: PhoneState) => state.callState !== 'Idle' && state.callState !== 'Ended';
const listed = (state: PhoneState, listedState: string) =>
  state.otherCalls.filter((call) => call.state === listedState);
const isUp = (session: WorldSession) => session.state === SessionState.Established;
const ringingIn = (session: WorldSession) =>
  session instanceof WorldInvitation && !session.far.answered && session.state !== 'Terminated';
const ringingOut = (session: WorldSession) =>
  session instanceof WorldInviter && session.state === SessionState.Establishing;
const numberOf = (session: WorldSession) => session.far.number;
const sessionOf = (run: Run, number: string) =>
  run.world.liveSessions.find((session) => numberOf(session) === number);

/** A call as a failure names it: the far end's number and the session's state. */
function told(session: WorldSession): string {
  return `${numberOf(session)} (${session.state}${session.far.answered ? ', answered' : ''})`;
}

// ---- The steps ----

const user = (name: string, when: (run: Run) => boolean, act: (run: Run) => void) =>
  new Step(name, 'user', when, act);
const farEnd = (name: string, when: (run: Run) => boolean, act: (run: Run) => void) =>
  new Step(name, 'far end', when, act);
const crowded = (run: Run) => run.world.liveSessions.length >= MOST_CALLS;

/** A far end whose session `filter` accepts, the `index`th among them. */
const target = (run: Run, index: number, filter: (session: WorldSession) => boolean) =>
  pick(run.world.liveSessions.filter(filter), index);

/** A step `weight` times in the list to draw from. */
const times = <T>(weight: number, step: T): T[] => Array<T>(weight).fill(step);

/** Everything users and far ends do; steps on "party #i" act on the i-th call fit for them. */
const does = {
  dial: user(
    'user dials a new number (Add Call)',
    (run) => !crowded(run) && ['Idle', 'Active', 'Held'].includes(run.state.callState),
    (run) => run.phone.actions.addCall(run.world.freshNumber()),
  ),
  answer: user(
    'user answers',
    (run) => run.state.callState === 'Incoming',
    (run) => run.phone.actions.answerCall(),
  ),
  hangUp: user(
    'user hangs up (or declines)',
    (run) => open(run.state),
    (run) => run.phone.actions.hangupCall(),
  ),
  hold: user(
    'user toggles hold',
    (run) => ['Active', 'Held'].includes(run.state.callState),
    (run) => run.phone.actions.toggleHold(),
  ),
  mute: user(
    'user toggles mute',
    (run) => open(run.state) && run.state.callState !== 'Incoming',
    (run) => run.phone.actions.toggleMute(),
  ),
  swap: (index: number) =>
    user(
      `user swaps to held call #${index}`,
      (run) => listed(run.state, 'Held').length > 0,
      (run) => run.phone.actions.resumeCall(pick(listed(run.state, 'Held'), index)!.id),
    ),
  merge: (index: number) =>
    user(
      `user merges with held call #${index}`,
      (run) => run.state.callState === 'Active' && listed(run.state, 'Held').length > 0,
      (run) => run.phone.actions.mergeCalls(pick(listed(run.state, 'Held'), index)!.id),
    ),
  transferBlind: user(
    'user transfers the call to a new number (blind)',
    (run) => run.state.callState === 'Active',
    (run) => run.phone.actions.transferCall(run.world.freshNumber()),
  ),
  transferAttended: (index: number) =>
    user(
      `user transfers the call to held call #${index} (attended)`,
      (run) => run.state.callState === 'Active' && listed(run.state, 'Held').length > 0,
      (run) => run.phone.actions.transferToCurrentCall(pick(listed(run.state, 'Held'), index)!.id),
    ),
  answerWaiting: (endCurrent: boolean) =>
    user(
      endCurrent
        ? 'user ends the call and answers the waiting one'
        : 'user answers the waiting call',
      (run) => listed(run.state, 'Incoming').length > 0,
      (run) => run.phone.actions.answerWaitingCall(listed(run.state, 'Incoming')[0].id, endCurrent),
    ),
  declineWaiting: user(
    'user declines the waiting call',
    (run) => listed(run.state, 'Incoming').length > 0,
    (run) => run.phone.actions.declineWaitingCall(listed(run.state, 'Incoming')[0].id),
  ),
  doNotDisturb: (on: boolean) =>
    user(
      `user turns Do Not Disturb ${on ? 'on' : 'off'}`,
      (run) => run.dnd !== on,
      (run) => void (run.dnd = on),
    ),
  changeMicrophone: user(
    'user chooses the other microphone',
    () => true,
    (run) => {
      run.microphone = 1 - run.microphone;
      const chosen = MICROPHONES[run.microphone];
      WorldInviter.device = chosen.id;
      run.phone.devices.choose('microphone', chosen);
    },
  ),
  newCaller: farEnd(
    'a new caller calls',
    (run) => !crowded(run),
    (run) => {
      const invitation = run.world.call();
      if (run.dnd) run.world.callersDuringDnd.add(invitation.far.number);
      run.phone.onInvite(invitation as unknown as Invitation);
    },
  ),
  farAnswers: (index: number) =>
    farEnd(
      `called party #${index} answers`,
      (run) => run.world.liveSessions.some(ringingOut),
      (run) => (target(run, index, ringingOut) as WorldInviter).answer(),
    ),
  farRefuses: (index: number, status: number) =>
    farEnd(
      `called party #${index} refuses with ${status}`,
      (run) => run.world.liveSessions.some(ringingOut),
      (run) => (target(run, index, ringingOut) as WorldInviter).refuse(status),
    ),
  farHangsUp: (index: number) =>
    farEnd(
      `party #${index} hangs up (BYE)`,
      (run) => run.world.liveSessions.some(isUp),
      (run) => target(run, index, isUp)!.moveTo(SessionState.Terminated),
    ),
  callerGivesUp: (index: number) =>
    farEnd(
      `caller #${index} gives up (CANCEL)`,
      (run) => run.world.liveSessions.some(ringingIn),
      (run) => target(run, index, ringingIn)!.moveTo(SessionState.Terminated),
    ),
  farRefers: (index: number, foreign: boolean) =>
    farEnd(
      `party #${index} transfers us (REFER) to ${foreign ? 'another domain' : 'our domain'}`,
      (run) => !crowded(run) && run.world.liveSessions.some(isUp),
      (run) => {
        const session = target(run, index, isUp)!;
        const referral = run.world.referral(session, foreign ? 'premium.invalid' : OWN_DOMAIN);
        const onRefer = session.delegate?.onRefer;
        if (onRefer) onRefer(referral as unknown as Referral);
        // Without a delegate the library accepts and follows the REFER by itself.
        else void referral.accept().then(() => referral.makeInviter().invite());
      },
    ),
  replaces: (index: number) =>
    farEnd(
      `an INVITE with Replaces names party #${index}`,
      (run) => !crowded(run) && run.world.liveSessions.some((s) => isUp(s) || ringingOut(s)),
      (run) => {
        const replaced = target(run, index, (s) => isUp(s) || ringingOut(s))!;
        if (ringingOut(replaced)) run.world.pickedUp.add(numberOf(replaced));
        run.phone.onInvite(run.world.call(replaced) as unknown as Invitation);
      },
    ),
  farHolds: (index: number) =>
    farEnd(
      `party #${index} puts us on hold (re-INVITE)`,
      (run) => run.world.liveSessions.some(isUp),
      (run) => {
        const session = target(run, index, isUp)!;
        const body = 'v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=sendonly\r\n';
        session.delegate?.onInvite?.({ body } as never, {} as never, 200);
      },
    ),
  slowToggle: (index: number) =>
    farEnd(
      `party #${index} answers our re-INVITEs slowly / at once again`,
      (run) => run.world.liveSessions.some(isUp),
      (run) => {
        const session = target(run, index, isUp)!;
        session.far.slow = !session.far.slow;
      },
    ),
  glare: (index: number) =>
    farEnd(
      `party #${index} answers our re-INVITE with 491`,
      (run) => run.world.liveSessions.some((s) => s.far.reInvites.length > 0),
      (run) => {
        const session = target(run, index, (s) => s.far.reInvites.length > 0)!;
        session.far.reInvites.shift()?.delegate.onReject?.({ message: { statusCode: 491 } });
      },
    ),
  transferOutcome: (index: number, status: number) =>
    farEnd(
      `party #${index} reports our transfer's outcome: ${status}`,
      (run) => run.world.liveSessions.some((s) => s.far.refers.length > 0),
      (run) => {
        const session = target(run, index, (s) => s.far.refers.length > 0)!;
        const refer = session.far.refers.shift()!;
        if (status < 300) {
          run.world.passedOn.add(numberOf(session));
          if (refer.target.user) run.world.passedOn.add(refer.target.user);
        }
        const body = `SIP/2.0 ${status} ${status < 300 ? 'OK' : 'Busy Here'}`;
        refer.options.onNotify?.({ accept: async () => undefined, request: { body } });
      },
    ),
  mediaFail: (index: number) =>
    farEnd(
      `party #${index}'s media fail`,
      (run) => run.world.liveSessions.some((s) => isUp(s) && s.sessionDescriptionHandler),
      (run) => {
        const session = target(run, index, (s) => isUp(s) && !!s.sessionDescriptionHandler)!;
        session.sessionDescriptionHandler!.peerConnection!.moveTo('failed');
      },
    ),
  wait: (ms: number) =>
    new Step(
      `${ms} ms pass`,
      'time',
      () => true,
      async (run) => {
        await vi.advanceTimersByTimeAsync(ms);
        await run.settle();
      },
    ),
};

const party = fc.nat(3);

/** The steps to draw from, those that build up several calls more often. */
const steps: fc.Arbitrary<Step>[] = [
  ...times(3, fc.constant(does.dial)),
  ...times(2, fc.constant(does.answer)),
  fc.constant(does.hangUp),
  fc.constant(does.hold),
  fc.constant(does.mute),
  ...times(2, party.map(does.swap)),
  ...times(2, party.map(does.merge)),
  fc.constant(does.transferBlind),
  party.map(does.transferAttended),
  ...times(2, fc.boolean().map(does.answerWaiting)),
  fc.constant(does.declineWaiting),
  fc.boolean().map(does.doNotDisturb),
  fc.constant(does.changeMicrophone),
  ...times(3, fc.constant(does.newCaller)),
  ...times(3, party.map(does.farAnswers)),
  fc
    .tuple(party, fc.constantFrom(...REFUSALS))
    .map(([index, status]) => does.farRefuses(index, status)),
  ...times(2, party.map(does.farHangsUp)),
  party.map(does.callerGivesUp),
  ...times(
    2,
    fc.tuple(party, fc.boolean()).map(([index, foreign]) => does.farRefers(index, foreign)),
  ),
  ...times(2, party.map(does.replaces)),
  party.map(does.farHolds),
  party.map(does.slowToggle),
  party.map(does.glare),
  ...times(
    2,
    fc
      .tuple(party, fc.constantFrom(200, 486))
      .map(([index, status]) => does.transferOutcome(index, status)),
  ),
  party.map(does.mediaFail),
  ...times(2, fc.constantFrom(500, 1300, 6000).map(does.wait)),
];

// ---- The rules, checked after every step ----

interface Rule {
  name: string;
  check: (run: Run, step: Step) => string | undefined;
}

/** What the far end's session says the call is: the state the screen should show for it. */
function sessionShows(session: WorldSession): 'Calling' | 'Incoming' | 'answered' {
  if (isUp(session)) return 'answered';
  return session instanceof WorldInviter ? 'Calling' : 'Incoming';
}

const everyCallShown: Rule = {
  name: 'every call up or ringing is shown',
  check(run) {
    const { state } = run;
    for (const session of run.world.liveSessions) {
      const number = numberOf(session);
      const focused = open(state) && state.callerNumber === number;
      if (!focused && !state.otherCalls.some((call) => call.number === number)) {
        return `the call with ${told(session)} is not shown (screen: ${screen(state)})`;
      }
    }
    if (open(state)) {
      const focused = sessionOf(run, state.callerNumber);
      if (!focused) return `the screen shows ${screen(state)}, a call that is over`;
      const shows = sessionShows(focused);
      const answered = state.callState === 'Active' || state.callState === 'Held';
      if (shows === 'answered' ? !answered : shows !== state.callState) {
        return `the screen shows ${screen(state)}, but the call is ${told(focused)}`;
      }
    }
    for (const other of state.otherCalls) {
      const session = sessionOf(run, other.number);
      const shows = session && sessionShows(session);
      if (!session || (other.state === 'Incoming') !== (shows === 'Incoming')) {
        return `the list shows ${other.number} ${other.state}, but the call is ${session ? told(session) : 'over'}`;
      }
    }
    return undefined;
  },
};

/** The numbers of the calls merged with the current one. */
const mergedNumbers = (state: PhoneState) =>
  state.otherCalls.filter((call) => call.state === 'Active' && !call.held).map((c) => c.number);

const microphoneOnlyToFocus: Rule = {
  name: 'our microphone reaches only the call we are on, and we hear it',
  check(run) {
    const { state, world } = run;
    const talking = new Set(mergedNumbers(state));
    if (state.callState === 'Calling' || state.callState === 'Active')
      talking.add(state.callerNumber);
    for (const session of world.liveSessions) {
      if (world.microphoneReaches(session) && !talking.has(numberOf(session))) {
        return `our microphone reaches ${told(session)} (screen: ${screen(state)})`;
      }
    }
    if (state.callState === 'Active' && !state.isOnHold) {
      const heard = world.heard();
      const parties = [state.callerNumber, ...mergedNumbers(state)];
      for (const party of parties.filter((number) => !heard.has(number))) {
        return `we do not hear ${party} (screen: ${screen(state)})`;
      }
      for (const party of parties.length > 1 ? parties : []) {
        const session = sessionOf(run, party);
        const hears = session ? world.voicesSentTo(session) : [];
        const missing = parties.filter((other) => other !== party && !hears.includes(other));
        if (missing.length) return `in the merge ${party} does not hear ${missing.join(', ')}`;
      }
    }
    const device = WorldInviter.device;
    for (const session of world.liveSessions.filter(isUp)) {
      const wrong = world.microphonesSentTo(session).find((track) => track.owner !== device);
      if (wrong) {
        return `${told(session)} is sent the microphone ${wrong.owner}, not the chosen ${device}`;
      }
    }
    return undefined;
  },
};

const oneTrueRecentsEntry: Rule = {
  name: 'each ended call has exactly one Recents entry of the right kind',
  check(run) {
    const { state, world } = run;
    for (const session of world.sessions) {
      const number = numberOf(session);
      const entries = state.history.filter((entry) => entry.number === number);
      if (entries.length > 1) return `${number} has ${entries.length} Recents entries`;
      const [entry] = entries;
      const over = session.state === SessionState.Terminated;
      // A call picked up at another phone is one call with the pickup's.
      if (over && !entry && !world.pickedUp.has(number))
        return `the call with ${told(session)} left no Recents entry`;
      if (!entry) continue;
      const kinds =
        session instanceof WorldInviter
          ? ['outgoing']
          : !session.far.answered
            ? ['missed']
            : session.replacing
              ? ['incoming', 'outgoing']
              : ['incoming'];
      if (!kinds.includes(entry.type)) {
        return `${told(session)} is listed as ${entry.type}, not ${kinds.join(' or ')}`;
      }
      if (entry.transferredTo && !world.wasPassedOn(number)) {
        return `${number} is listed as transferred to ${entry.transferredTo}, which never happened`;
      }
      const duringDnd = world.callersDuringDnd.has(number);
      if (duringDnd !== Boolean(entry.doNotDisturb)) {
        return `${number} is listed ${entry.doNotDisturb ? 'with' : 'without'} the DND mark`;
      }
    }
    for (const number of world.callersDuringDnd) {
      const invitation = world.incoming.find((session) => numberOf(session) === number)!;
      const answers = invitation.reject.mock.calls.map((call) => call[0]);
      if (!answers.some((answer) => (answer as { statusCode?: number })?.statusCode === 480)) {
        return `${number} called during Do Not Disturb and got ${JSON.stringify(answers)}, not 480`;
      }
    }
    return undefined;
  },
};

const cuesWithTheirReason: Rule = {
  name: 'no cue, raise or change without its reason',
  check(run, step) {
    const { state, world } = run;
    const started = run.startedInStep();
    const now = `the step ends in "${state.callState}"`;
    if (world.ringtonePlaying() && state.callState !== 'Incoming')
      return `the ringtone plays; ${now}`;
    if (started.ringtone && state.callState !== 'Incoming') return `the ringtone started; ${now}`;
    if (started.raise && state.callState !== 'Incoming') return `the window was raised; ${now}`;
    if (started.busyTone && state.callState !== 'Ended') return `the busy tone started; ${now}`;
    if (world.busyTones().some((tone) => tone.open) && state.callState !== 'Ended') {
      return `the busy tone sounds; ${now}`;
    }
    if (world.ringbacks().some((tone) => tone.open) && state.callState !== 'Calling') {
      return `the ringback sounds; ${now}`;
    }
    const waiting = listed(state, 'Incoming').length > 0 && state.callState !== 'Incoming';
    if (world.waitingTonePlaying() && !waiting) return `the waiting tone plays; ${now}`;
    const passing = started.published.find((states) => states.length > 1);
    if (step.kind !== 'time' && passing) {
      return `one event published the passing states ${passing.join(' → ')}`;
    }
    return undefined;
  },
};

const idleHoldsNothing: Rule = {
  name: 'at Idle nothing is up, ringing or open',
  check(run) {
    const { state, world } = run;
    // A call put aside stays listed, with Resume, once the call in front of it is over: the phone is
    // not at rest then, and the rule that every call up is shown covers it.
    if (state.callState !== 'Idle' || state.otherCalls.length > 0) return undefined;
    const up = world.liveSessions;
    if (up.length) return `at Idle the calls ${up.map(told).join(', ')} are still there`;
    const contexts = FakeAudioContext.made.filter((context) => context.open).length;
    if (contexts) return `at Idle ${contexts} audio context(s) are open`;
    const microphones = world.liveMicrophones();
    if (microphones.length) return `at Idle ${microphones.length} microphone track(s) are live`;
    return undefined;
  },
};

const transfersOnlyInOurDomain: Rule = {
  name: 'a REFER is followed only to our own domain',
  check(run) {
    for (const referral of run.world.foreignReferrals) {
      if (referral.accept.mock.calls.length || referral.makeInviter.mock.calls.length) {
        return `the REFER to ${String(referral.referTo.uri)} was followed`;
      }
      const refused = referral.reject.mock.calls.some((call) => call[0]?.statusCode === 403);
      if (!refused) return `the REFER to ${String(referral.referTo.uri)} was not refused with 403`;
    }
    return undefined;
  },
};

const noDeadCallListed: Rule = {
  name: 'no call whose media failed waits in the list',
  check(run) {
    for (const other of run.state.otherCalls) {
      const peer = sessionOf(run, other.number)?.sessionDescriptionHandler?.peerConnection;
      if (peer?.connectionState === 'failed') {
        return `${other.number} is listed ${other.state} with its media failed`;
      }
    }
    return undefined;
  },
};

const RULES: readonly Rule[] = [
  everyCallShown,
  noDeadCallListed,
  microphoneOnlyToFocus,
  oneTrueRecentsEntry,
  cuesWithTheirReason,
  idleHoldsNothing,
  transfersOnlyInOurDomain,
];

function screen(state: PhoneState): string {
  const others = state.otherCalls.map((call) => `${call.number} ${call.state}`).join(', ');
  return `"${state.callState}" ${state.callerNumber || '-'}${others ? ` beside [${others}]` : ''}`;
}

const settingsArbitrary = fc.record({ callWaiting: fc.boolean(), signalHold: fc.boolean() });
const sequences = fc.commands(steps, { maxCommands: 30, size: 'medium' });

async function holdsTo(
  rule: Rule,
  settings: PhoneSettings,
  sequence: Iterable<fc.AsyncCommand<Run, Run>>,
) {
  const run = new Run(settings, rule);
  try {
    await fc.asyncModelRun(() => ({ model: run, real: run }), sequence);
  } finally {
    run.dispose();
  }
  return run.steps.slice(1);
}

beforeEach(() => {
  vi.useFakeTimers();
  for (const method of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, method).mockImplementation(() => undefined);
  }
  // Retries of refused re-INVITEs wait a random while; a fixed one replays a sequence exactly.
  vi.spyOn(Math, 'random').mockReturnValue(0.5);
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('several calls, under random sequences of user actions and far-end events', () => {
  it.each(RULES.map((rule) => [rule.name, rule] as const))(
    '%s',
    { timeout: Math.max(60_000, RUNS * 100) },
    async (_name, rule) => {
      const started = realClock();
      const property = fc.asyncProperty(
        settingsArbitrary,
        sequences,
        async (settings, sequence) => {
          await holdsTo(rule, settings, sequence);
        },
      );
      const details = await fc.check(property, { numRuns: RUNS, seed: SEED });
      if (process.env.CALL_MODEL_RUNS) {
        const seconds = (Number(realClock() - started) / 1e9).toFixed(1);
        const outcome = details.failed ? '1 failure (shrunk sequence below)' : 'no failure';
        process.stdout.write(`${rule.name}: ${details.numRuns} runs, ${outcome}, ${seconds} s\n`);
      }
      if (details.failed) {
        throw new Error(fc.defaultReportMessage(details), { cause: details.errorInstance });
      }
    },
  );
});

/** The rules of `rules` as one, the first broken one reported. */
const together = (...rules: Rule[]): Rule => ({
  name: rules.map((rule) => rule.name).join('; '),
  check: (run, step) =>
    rules
      .map((rule) => {
        const broken = rule.check(run, step);
        return broken && `${rule.name}: ${broken}`;
      })
      .find(Boolean),
});

const WAITING = { callWaiting: true, signalHold: false };
const PLAIN = { callWaiting: false, signalHold: false };
const twoAnsweredCalls = [does.dial, does.farAnswers(0), does.dial, does.farAnswers(0)];

describe('the faults seen with several calls, each as its sequence', () => {
  it.each([
    {
      fault: 'answering a waiting caller while Add Call still rings out',
      rule: everyCallShown,
      settings: WAITING,
      sequence: [
        does.newCaller,
        does.answer,
        does.newCaller,
        does.dial,
        does.answerWaiting(false),
        does.farAnswers(0),
        does.hangUp,
      ],
    },
    {
      fault: 'an INVITE with Replaces naming the call put aside',
      rule: together(everyCallShown, microphoneOnlyToFocus),
      settings: PLAIN,
      sequence: [does.newCaller, does.answer, does.dial, does.farAnswers(0), does.replaces(1)],
    },
    {
      fault: 'a merge: we hear both parties, and the other once one leaves',
      rule: microphoneOnlyToFocus,
      settings: PLAIN,
      sequence: [...twoAnsweredCalls, does.merge(0), does.farHangsUp(0)],
    },
    {
      fault: 'Do Not Disturb during a call, with Call Waiting on',
      rule: oneTrueRecentsEntry,
      settings: WAITING,
      sequence: [does.dial, does.farAnswers(0), does.doNotDisturb(true), does.newCaller],
    },
    {
      fault: 'Do Not Disturb during a call, with Call Waiting off',
      rule: oneTrueRecentsEntry,
      settings: PLAIN,
      sequence: [does.dial, does.farAnswers(0), does.doNotDisturb(true), does.newCaller],
    },
    {
      fault: 'a REFER from the far end to another domain',
      rule: transfersOnlyInOurDomain,
      settings: PLAIN,
      sequence: [does.dial, does.farAnswers(0), does.farRefers(0, true)],
    },
    {
      fault: 'answering a waiting call passes through "Incoming"',
      rule: cuesWithTheirReason,
      settings: WAITING,
      sequence: [does.dial, does.farAnswers(0), does.newCaller, does.answerWaiting(false)],
    },
    {
      fault: 'following a transfer passes through "Ended"',
      rule: cuesWithTheirReason,
      settings: PLAIN,
      sequence: [does.dial, does.farAnswers(0), does.farRefers(0, false), does.farAnswers(0)],
    },
    {
      fault: 'a microphone change reaches the call held aside',
      rule: microphoneOnlyToFocus,
      settings: PLAIN,
      sequence: [...twoAnsweredCalls, does.changeMicrophone],
    },
    {
      fault: 'a microphone change during a merge keeps the mix',
      rule: microphoneOnlyToFocus,
      settings: PLAIN,
      sequence: [...twoAnsweredCalls, does.merge(0), does.changeMicrophone],
    },
    {
      fault: 'a REFER from a party of a merge',
      rule: together(microphoneOnlyToFocus, idleHoldsNothing),
      settings: PLAIN,
      sequence: [
        ...twoAnsweredCalls,
        does.merge(0),
        does.farRefers(1, false),
        does.farAnswers(0),
        does.hangUp,
        does.wait(1300),
      ],
    },
    {
      fault: 'a waiting caller whose current call ended',
      rule: idleHoldsNothing,
      settings: WAITING,
      sequence: [
        does.dial,
        does.farAnswers(0),
        does.newCaller,
        does.farHangsUp(0),
        does.wait(1300),
      ],
    },
    {
      fault: 'Add Call passes through "Idle"',
      rule: cuesWithTheirReason,
      settings: PLAIN,
      sequence: [does.dial, does.farAnswers(0), does.dial],
    },
    {
      fault: 'an attended transfer listed as transferred before its outcome',
      rule: oneTrueRecentsEntry,
      settings: PLAIN,
      sequence: [...twoAnsweredCalls, does.transferAttended(0), does.farHangsUp(1)],
    },
    {
      fault: 'a swap whose resume is slow leaves the call we left shown as talking',
      rule: microphoneOnlyToFocus,
      settings: PLAIN,
      sequence: [
        does.newCaller,
        does.answer,
        does.dial,
        does.slowToggle(0),
        does.farAnswers(0),
        does.swap(0),
      ],
    },
    {
      fault: 'a swap whose far ends answer at once passes through "Held"',
      rule: cuesWithTheirReason,
      settings: PLAIN,
      sequence: [does.newCaller, does.answer, does.dial, does.farAnswers(0), does.swap(0)],
    },
    {
      fault: 'a call that replaced one aside is not watched there: its media fail unseen',
      rule: noDeadCallListed,
      settings: PLAIN,
      sequence: [
        does.newCaller,
        does.answer,
        does.dial,
        does.replaces(1),
        does.hangUp,
        does.mediaFail(0),
      ],
    },
    {
      fault: "a call waiting for its far end's transfer is not watched: its media fail unseen",
      rule: noDeadCallListed,
      settings: PLAIN,
      sequence: [does.newCaller, does.answer, does.farRefers(0, false), does.mediaFail(0)],
    },
    {
      fault: 'a transfer from a far end we held: its target is not heard',
      rule: microphoneOnlyToFocus,
      settings: { callWaiting: false, signalHold: true },
      sequence: [
        does.newCaller,
        does.answer,
        does.hold,
        does.farRefers(0, false),
        does.farAnswers(0),
      ],
    },
    {
      fault: 'hold pressed while a swap waits for its resume',
      rule: microphoneOnlyToFocus,
      settings: PLAIN,
      sequence: [
        ...twoAnsweredCalls.slice(0, 3),
        does.slowToggle(0),
        does.farAnswers(0),
        does.swap(0),
        does.hold,
      ],
    },
    {
      fault: 'a merge hung up leaves no microphone open',
      rule: idleHoldsNothing,
      settings: PLAIN,
      sequence: [...twoAnsweredCalls, does.merge(0), does.hangUp, does.wait(1300)],
    },
    {
      fault: 'a swap during a merge',
      rule: microphoneOnlyToFocus,
      settings: PLAIN,
      sequence: [...twoAnsweredCalls, does.dial, does.farAnswers(0), does.merge(1), does.swap(0)],
    },
    {
      fault: 'a call answered and ended within its first second',
      rule: oneTrueRecentsEntry,
      settings: PLAIN,
      sequence: [does.newCaller, does.answer, does.hangUp],
    },
  ])('$fault', async ({ rule, settings, sequence }) => {
    const taken = await holdsTo(rule, settings, sequence);
    // Each step must have been possible: a step skipped would leave the fault untried.
    expect(taken).toEqual(sequence.map(String));
  });
});

describe('one call at a time', () => {
  // The rules hold for the plain cases today's phone has long got right: a rule that failed here
  // would be asking for something no phone does.
  it.each([
    {
      journey: 'answered, muted, held and hung up by the far end',
      sequence: [
        does.dial,
        does.farAnswers(0),
        does.mute,
        does.mute,
        does.hold,
        does.hold,
        does.wait(1300),
        does.farHangsUp(0),
        does.wait(1300),
      ],
    },
    {
      journey: 'a caller answered and hung up by us after a while',
      sequence: [does.newCaller, does.answer, does.wait(1300), does.hangUp, does.wait(1300)],
    },
    {
      journey: 'a call turned away by the far end',
      sequence: [does.dial, does.farRefuses(0, 486), does.wait(1300)],
    },
    {
      journey: 'a caller who gives up',
      sequence: [does.newCaller, does.callerGivesUp(0), does.wait(1300)],
    },
  ])('$journey', async ({ sequence }) => {
    const taken = await holdsTo(together(...RULES), PLAIN, sequence);
    expect(taken).toEqual(sequence.map(String));
  });
});
