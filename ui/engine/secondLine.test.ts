import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionState, type Invitation, type Referral } from 'sip.js';
import { FakeHandler, FakeInvitation, FakeInviter, callDeps, makeStore } from './callFakes';
import { createCallLines, type CallLines } from './callLines';
import { FINISH_DIALLING_NOTICE } from './callWaiting';
import { ENDED_SHOWN_MS } from './calls';
import { MERGE_FAILED_ALERT, type ConferenceDeps } from './conferenceLine';
import { HOLD_PENDING_NOTICE } from './signalledHold';
import { TRANSFER_OUTCOME_LIMIT_MS } from './transfer';

vi.mock('sip.js', async (importOriginal) => {
  const actual = await importOriginal<typeof import('sip.js')>();
  const fakes = await import('./callFakes');
  return { ...actual, Inviter: fakes.FakeInviter, Invitation: fakes.FakeInvitation };
});

interface ReInviteOptions {
  sessionDescriptionHandlerOptions: { hold?: boolean };
  requestDelegate: { onAccept: () => void };
}

interface ReferOptions {
  requestDelegate: { onReject: (response: { message: { statusCode: number } }) => void };
  onNotify: (notification: { accept: () => Promise<void>; request: { body: string } }) => void;
}

class FakeMediaStream {
  constructor(readonly tracks: unknown[] = []) {}
  getTracks() {
    return this.tracks;
  }
}

function setup(
  settings: { callWaiting?: () => boolean; doNotDisturb?: () => boolean } = {},
  conferenceDeps?: ConferenceDeps,
) {
  const store = makeStore();
  const deps = callDeps(store, settings);
  const calls = createCallLines(deps, conferenceDeps);
  return { store, audio: deps.remoteAudio()!, calls };
}

type Session = FakeInviter | FakeInvitation;

/** Answers the re-INVITEs the session sent since the last look, as the far end does. */
function takeReInvites(session: Session): ReInviteOptions[] {
  const sent = session.invite.mock.calls.map((call) => call[0] as ReInviteOptions);
  session.invite.mockClear();
  for (const options of sent) options.requestDelegate.onAccept();
  return sent;
}

/** An answered outgoing call to `number`, with media; its re-INVITEs so far cleared. */
async function talkTo(calls: CallLines, number: string, place = calls.addCall) {
  place(number);
  await vi.advanceTimersByTimeAsync(0);
  const inviter = FakeInviter.made[FakeInviter.made.length - 1];
  const peer = inviter.withMedia();
  inviter.moveTo(SessionState.Established);
  inviter.invite.mockClear();
  return { inviter, peer };
}

function withRefer(session: Session) {
  const refer = vi.fn(async (_target: unknown, _options: ReferOptions) => undefined);
  Object.assign(session, {
    refer,
    dialog: { callId: 'c1', remoteTag: 'r', localTag: 'l' },
    remoteIdentity: { uri: { scheme: 'sip', user: '2002', host: 'pbx.test' } },
  });
  return refer;
}

const handlerOf = (session: Session) => session.sessionDescriptionHandler as FakeHandler;
/** The tracks the remote-audio element plays. */
const heardOn = (audio: HTMLAudioElement) => (audio.srcObject as FakeMediaStream | null)?.tracks;

const notify = (options: ReferOptions, body: string) =>
  options.onNotify({ accept: async () => undefined, request: { body } });

beforeEach(() => {
  vi.useFakeTimers();
  vi.stubGlobal('MediaStream', FakeMediaStream);
  FakeInviter.made = [];
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
  vi.spyOn(console, 'warn').mockImplementation(() => undefined);
  vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('Add Call and Swap', () => {
  it('holds the first call by signalling, silences our microphone to it, and calls the second', async () => {
    const { store, calls } = setup();
    const first = await talkTo(calls, '2002');
    await vi.advanceTimersByTimeAsync(4000);
    calls.addCall('2003');
    expect(FakeInviter.made).toHaveLength(1);
    expect(takeReInvites(first.inviter)[0].sessionDescriptionHandlerOptions.hold).toBe(true);
    expect(first.peer.track.enabled).toBe(false);
    expect(FakeInviter.made).toHaveLength(2);
    expect(store.state).toMatchObject({ callState: 'Calling', callerNumber: '2003' });
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2002', name: 'Desk', held: true, duration: 4 }),
    ]);
  });

  it('swaps twice: each call in turn held, the other resumed with its own fields and time', async () => {
    const { store, audio, calls } = setup();
    const first = await talkTo(calls, '2002');
    await vi.advanceTimersByTimeAsync(4000);
    calls.addCall('2003');
    takeReInvites(first.inviter);
    await vi.advanceTimersByTimeAsync(0);
    const second = FakeInviter.made[1];
    const secondPeer = second.withMedia();
    second.moveTo(SessionState.Established);
    second.invite.mockClear();
    await vi.advanceTimersByTimeAsync(2000);
    // The strip's time counts on while the call waits aside.
    expect(store.state.otherCalls[0].duration).toBe(6);

    const firstId = store.state.otherCalls[0].id;
    calls.resumeCall(firstId);
    expect(takeReInvites(second)[0].sessionDescriptionHandlerOptions.hold).toBe(true);
    expect(takeReInvites(first.inviter)[0].sessionDescriptionHandlerOptions.hold).toBe(false);
    expect(store.state).toMatchObject({
      callState: 'Active',
      callerNumber: '2002',
      callDuration: 6,
    });
    expect(first.peer.track.enabled).toBe(true);
    expect(secondPeer.track.enabled).toBe(false);
    expect(audio.muted).toBe(false);
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2003', duration: 2 }),
    ]);

    calls.resumeCall(store.state.otherCalls[0].id);
    takeReInvites(first.inviter);
    takeReInvites(second);
    expect(store.state).toMatchObject({
      callState: 'Active',
      callerNumber: '2003',
      callDuration: 2,
    });
    expect(store.state.otherCalls).toEqual([expect.objectContaining({ number: '2002' })]);
  });

  it('hanging up the active call leaves the held one aside until it is resumed', async () => {
    const { store, calls } = setup();
    const first = await talkTo(calls, '2002');
    calls.addCall('2003');
    takeReInvites(first.inviter);
    await vi.advanceTimersByTimeAsync(0);
    FakeInviter.made[1].moveTo(SessionState.Established);
    calls.hangupCall();
    await vi.advanceTimersByTimeAsync(2000);
    expect(store.state.callState).toBe('Idle');
    expect(store.state.otherCalls).toHaveLength(1);
    expect(first.inviter.invite).not.toHaveBeenCalled();
    calls.resumeCall(store.state.otherCalls[0].id);
    takeReInvites(first.inviter);
    expect(store.state).toMatchObject({
      callState: 'Active',
      callerNumber: '2002',
      otherCalls: [],
    });
  });
});

describe('blind transfer', () => {
  it.each([
    ['SIP/2.0 486 Busy Here', 'busy'],
    ['SIP/2.0 480 Temporarily Unavailable', 'no answer'],
  ])('keeps the call when the far end reports %j, and says "%s"', async (body, note) => {
    const { store, calls } = setup();
    const { inviter } = await talkTo(calls, '2002');
    const refer = withRefer(inviter);
    calls.transferCall('20-05');
    const [target, options] = refer.mock.calls[0];
    expect(String(target)).toBe('sip:2005@pbx.test');
    expect(store.state.transferNote).toBe('Transferring…');
    notify(options, 'SIP/2.0 100 Trying');
    notify(options, body);
    expect(store.state).toMatchObject({ callState: 'Active', transferNote: note });
    expect(inviter.bye).not.toHaveBeenCalled();
  });

  it('ends the call once the target answered, its one entry naming the target', async () => {
    const { store, calls } = setup();
    const { inviter } = await talkTo(calls, '2002');
    const refer = withRefer(inviter);
    calls.transferCall('2005');
    notify(refer.mock.calls[0][1], 'SIP/2.0 200 OK');
    expect(store.state).toMatchObject({ callState: 'Ended', transferNote: 'Transferred' });
    expect(inviter.bye).toHaveBeenCalled();
    expect(store.state.history).toEqual([
      expect.objectContaining({ number: '2002', type: 'outgoing', transferredTo: '2005' }),
    ]);
  });

  it('keeps the call when the far end refuses the REFER itself', async () => {
    const { store, calls } = setup();
    const { inviter } = await talkTo(calls, '2002');
    const refer = withRefer(inviter);
    calls.transferCall('2005');
    refer.mock.calls[0][1].requestDelegate.onReject({ message: { statusCode: 603 } });
    expect(store.state).toMatchObject({ callState: 'Active', transferNote: 'declined' });
  });
});

/** A REFER from the far end asking us to call `user` at `host`, and the call it would place. */
function referralTo(user: string, host = 'pbx.test') {
  const made = new FakeInviter({}, {} as never, {});
  const referral = {
    referTo: { uri: { scheme: 'sip', user, host } },
    accept: vi.fn(async () => undefined),
    reject: vi.fn(async (_options?: unknown) => undefined),
    makeInviter: vi.fn(() => made),
  };
  return { referral, made };
}

describe('being transferred and being the target', () => {
  it('follows a REFER: the target is called; answered, our old call ends with one entry each', async () => {
    const { store, calls } = setup();
    const { inviter } = await talkTo(calls, '2002');
    const { referral, made } = referralTo('2005');
    inviter.delegate?.onRefer?.(referral as unknown as Referral);
    expect(referral.accept).toHaveBeenCalled();
    expect(made.invite).toHaveBeenCalled();
    expect(store.state).toMatchObject({ callState: 'Calling', callerNumber: '2005' });
    made.moveTo(SessionState.Established);
    expect(store.state.callState).toBe('Active');
    expect(inviter.bye).toHaveBeenCalled();
    expect(store.state.history).toEqual([
      expect.objectContaining({ number: '2002', transferredTo: '2005' }),
    ]);
  });

  it('comes back to the old call when the target cannot be reached, in one change', async () => {
    const { store, calls } = setup();
    const { inviter, peer } = await talkTo(calls, '2002');
    await vi.advanceTimersByTimeAsync(3000);
    const { referral, made } = referralTo('2005');
    inviter.delegate?.onRefer?.(referral as unknown as Referral);
    const published: string[] = [];
    store.subscribe((state) => void published.push(state.callState));
    made.moveTo(SessionState.Terminated);
    expect(published).toEqual(['Active']);
    expect(store.state).toMatchObject({
      callState: 'Active',
      callerNumber: '2002',
      callDuration: 3,
    });
    expect(peer.track.enabled).toBe(true);
    expect(inviter.bye).not.toHaveBeenCalled();
    inviter.moveTo(SessionState.Terminated);
    expect(store.state.history.map((entry) => [entry.number, entry.transferredTo])).toEqual([
      ['2002', undefined],
      ['2005', undefined],
    ]);
  });

  it('answers an INVITE with Replaces of our call at once, in its place, and heard', async () => {
    const { store, audio, calls } = setup();
    const { inviter } = await talkTo(calls, '2002');
    // As a hold of the call left it: the far end silenced.
    audio.muted = true;
    const replacing = new FakeInvitation('2003');
    Object.assign(replacing, { replacee: inviter });
    replacing.headers.replaces = 'a84b4c76e66710@pbx.test;to-tag=1928301774;from-tag=9fxced76sl';
    calls.onInvite(replacing as unknown as Invitation);
    expect(replacing.accept).toHaveBeenCalled();
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
    expect(audio.muted).toBe(false);
    expect(store.state.history).toEqual([expect.objectContaining({ number: '2002' })]);
    inviter.moveTo(SessionState.Terminated);
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
  });

  it('turns away with 486 a pickup (early-only) that comes after our call was answered', async () => {
    const { store, calls } = setup();
    const { inviter } = await talkTo(calls, '2002');
    const late = new FakeInvitation('2003');
    Object.assign(late, { replacee: inviter });
    late.headers.replaces =
      'a84b4c76e66710@pbx.test;to-tag=1928301774;from-tag=9fxced76sl;Early-Only';
    calls.onInvite(late as unknown as Invitation);
    expect(late.reject).toHaveBeenCalledWith({ statusCode: 486 });
    expect(late.accept).not.toHaveBeenCalled();
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2002' });
    expect(inviter.bye).not.toHaveBeenCalled();
  });
});

describe('call waiting', () => {
  async function waitingBeside(on: boolean) {
    const { store, audio, calls } = setup({ callWaiting: () => on });
    const first = await talkTo(calls, '2002');
    const caller = new FakeInvitation('2003');
    calls.onInvite(caller as unknown as Invitation);
    return { store, audio, calls, first, caller };
  }

  it('off: a second caller gets 486 and is a missed call, as before', async () => {
    const { store, caller } = await waitingBeside(false);
    expect(caller.reject).toHaveBeenCalledWith({ statusCode: 486 });
    expect(store.state.otherCalls).toEqual([]);
    expect(store.state.history[0]).toMatchObject({ number: '2003', type: 'missed' });
  });

  it('on: the caller waits listed; a third gets 486; one that gives up is missed', async () => {
    const { store, calls, caller } = await waitingBeside(true);
    expect(caller.reject).not.toHaveBeenCalled();
    expect(store.state.callState).toBe('Active');
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2003', state: 'Incoming', held: false }),
    ]);
    const third = new FakeInvitation('2004');
    calls.onInvite(third as unknown as Invitation);
    expect(third.reject).toHaveBeenCalledWith({ statusCode: 486 });
    caller.moveTo(SessionState.Terminated);
    expect(store.state.otherCalls).toEqual([]);
    expect(store.state.history[0]).toMatchObject({ number: '2003', type: 'missed' });
    expect(store.state.callerNumber).toBe('2002');
  });

  it('Answer holds the current call and answers; End & Answer hangs up first; Decline is 486', async () => {
    const held = await waitingBeside(true);
    held.calls.answerWaitingCall(held.store.state.otherCalls[0].id, false);
    expect(takeReInvites(held.first.inviter)[0].sessionDescriptionHandlerOptions.hold).toBe(true);
    expect(held.caller.accept).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    expect(held.store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
    // Holding the first call silenced its far end; the answered caller is heard.
    expect(held.audio.muted).toBe(false);
    expect(held.store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2002', state: 'Held' }),
    ]);

    const ended = await waitingBeside(true);
    ended.calls.answerWaitingCall(ended.store.state.otherCalls[0].id, true);
    expect(ended.first.inviter.bye).toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(0);
    expect(ended.store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
    expect(ended.store.state.otherCalls).toEqual([]);

    const declined = await waitingBeside(true);
    declined.calls.declineWaitingCall(declined.store.state.otherCalls[0].id);
    expect(declined.caller.reject).toHaveBeenCalledWith({ statusCode: 486 });
    expect(declined.store.state).toMatchObject({ callState: 'Active', callerNumber: '2002' });
    expect(declined.store.state.history[0]).toMatchObject({ number: '2003', type: 'missed' });
  });
});

/** A Web Audio node that remembers what feeds it. */
class FakeNode {
  readonly inputs: FakeNode[] = [];
  private readonly outputs: FakeNode[] = [];
  connect(to: FakeNode): void {
    to.inputs.push(this);
    this.outputs.push(to);
  }
  disconnect(): void {
    for (const to of this.outputs.splice(0)) to.inputs.splice(to.inputs.indexOf(this), 1);
  }
}

class FakeSource extends FakeNode {
  constructor(readonly stream: FakeMediaStream) {
    super();
  }
}

class FakeGain extends FakeNode {
  readonly gain = { value: 1 };
}

class FakeDestination extends FakeNode {
  readonly track = { kind: 'audio', enabled: true };
  readonly stream = { getAudioTracks: () => [this.track] };
}

class FakeAudioContext {
  static made: FakeAudioContext[] = [];
  state: AudioContextState = 'suspended';
  readonly destinations: FakeDestination[] = [];
  readonly resume = vi.fn(async () => void (this.state = 'running'));
  readonly close = vi.fn(async () => void (this.state = 'closed'));
  constructor() {
    FakeAudioContext.made.push(this);
  }
  createGain = () => new FakeGain();
  createMediaStreamSource = (stream: FakeMediaStream) => new FakeSource(stream);
  createMediaStreamDestination = () => {
    const destination = new FakeDestination();
    this.destinations.push(destination);
    return destination;
  };
}

/** The tracks a far end is sent through `track`, a mix's output; a silenced gain passes none. */
function mixedInto(context: FakeAudioContext, track: unknown): unknown[] {
  const feeding = (node: FakeNode): unknown[] => [
    ...(node instanceof FakeSource ? node.stream.tracks : []),
    ...(node instanceof FakeGain && node.gain.value === 0 ? [] : node.inputs.flatMap(feeding)),
  ];
  const destination = context.destinations.find((each) => each.track === track);
  return destination ? feeding(destination) : [];
}

describe('merging two calls into a three-way call', () => {
  const heardBeside = vi.fn();
  const stopBeside = vi.fn();

  /** 2002 held aside after 4 s, 2003 answered after it; each far end sends its own track. */
  async function twoCalls() {
    const line = setup(
      {},
      {
        audioContextClass: () => FakeAudioContext as unknown as typeof AudioContext,
        playBeside: (_main: HTMLAudioElement | null, stream: MediaStream) => {
          heardBeside(stream);
          return stopBeside;
        },
      },
    );
    const first = await talkTo(line.calls, '2002');
    await vi.advanceTimersByTimeAsync(4000);
    line.calls.addCall('2003');
    takeReInvites(first.inviter);
    const second = await talkTo(line.calls, '2003', () => undefined);
    const voices = {
      first: { kind: 'audio', id: 'from 2002' },
      second: { kind: 'audio', id: 'from 2003' },
    };
    first.peer.receivers = [{ track: voices.first }];
    second.peer.receivers = [{ track: voices.second }];
    return { ...line, first, second, voices };
  }

  async function merged() {
    const setUp = await twoCalls();
    setUp.calls.mergeCalls(setUp.store.state.otherCalls[0].id);
    const resume = takeReInvites(setUp.first.inviter);
    await vi.advanceTimersByTimeAsync(0);
    return { ...setUp, resume, context: FakeAudioContext.made[0] };
  }

  beforeEach(() => {
    FakeAudioContext.made = [];
    heardBeside.mockClear();
    stopBeside.mockClear();
  });

  it('resumes the held call, then sends each far end us and the other, without renegotiating', async () => {
    const { store, first, second, voices, resume, context } = await merged();
    expect(resume.map((sent) => sent.sessionDescriptionHandlerOptions.hold)).toEqual([false]);
    const toFirst = first.peer.audioSender.track;
    const toSecond = second.peer.audioSender.track;
    expect(mixedInto(context, toFirst)).toEqual([second.peer.track, voices.second]);
    expect(mixedInto(context, toSecond)).toEqual([second.peer.track, voices.first]);
    expect(context.state).toBe('running');
    expect(heardBeside).toHaveBeenCalledWith(new FakeMediaStream([voices.first]));
    expect(takeReInvites(first.inviter)).toEqual([]);
    expect(takeReInvites(second.inviter)).toEqual([]);
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2002', state: 'Active', held: false }),
    ]);
  });

  it('a new microphone reaches the held call, and in a merge goes into the mix, not in its place', async () => {
    const { store, calls, first, second, voices } = await twoCalls();
    expect(calls.microphones().map((each) => each.track)).toEqual([
      second.peer.track,
      first.peer.track,
    ]);

    calls.mergeCalls(store.state.otherCalls[0].id);
    takeReInvites(first.inviter);
    await vi.advanceTimersByTimeAsync(0);
    const context = FakeAudioContext.made[0];
    const toFirst = first.peer.audioSender.track;
    const toSecond = second.peer.audioSender.track;
    const microphones = calls.microphones();
    expect(microphones[0].track).toBe(second.peer.track);
    expect(microphones[1].track).toBe(first.peer.track);
    const fresh = { kind: 'audio', enabled: true, id: 'new microphone' };
    await Promise.all(microphones.map((each) => each.replace(fresh as never)));
    expect(first.peer.audioSender.track).toBe(toFirst);
    expect(second.peer.audioSender.track).toBe(toSecond);
    expect(mixedInto(context, toFirst)).toEqual([fresh, voices.second]);
    expect(mixedInto(context, toSecond)).toEqual([fresh, voices.first]);
  });

  it('mute silences our microphone in both mixes, not the parties to each other', async () => {
    const { calls, first, second, voices, context } = await merged();
    calls.setMicrophoneOf(second.inviter as never, false);
    expect(mixedInto(context, first.peer.audioSender.track)).toEqual([voices.second]);
    expect(mixedInto(context, second.peer.audioSender.track)).toEqual([voices.first]);
    expect(second.peer.track.enabled).toBe(true);
    expect(calls.putCurrentCallAside()).toBe(false);
  });

  it.each(['2002', '2003'])(
    'we hear each party on its own element, and the other once %s leaves',
    async (leaving) => {
      const { audio, first, second, voices } = await merged();
      // Each call's media announce the far end's track (the resumed one again, after its re-INVITE).
      const announce = (session: Session, track: unknown) =>
        handlerOf(session).peerConnectionDelegate?.ontrack?.({ track, streams: [] });
      announce(second.inviter, voices.second);
      announce(first.inviter, voices.first);
      await vi.advanceTimersByTimeAsync(0);
      expect(heardOn(audio)).toEqual([voices.second]);
      expect(heardBeside).toHaveBeenCalledWith(new FakeMediaStream([voices.first]));

      const [gone, staying] = leaving === '2002' ? [first, voices.second] : [second, voices.first];
      gone.inviter.moveTo(SessionState.Terminated);
      await vi.advanceTimersByTimeAsync(0);
      expect(stopBeside).toHaveBeenCalled();
      expect(heardOn(audio)).toEqual([staying]);
    },
  );

  it.each([
    { who: 'the merged party', left: '2003', ends: ['2002'] },
    { who: 'the current party', left: '2002', ends: ['2003'] },
    { who: 'we (Hang Up)', left: undefined, ends: ['2002', '2003'] },
  ])('$who hanging up takes the mix down; the call left (if any) goes on alone', async (row) => {
    const { store, calls, first, second, context } = await merged();
    await vi.advanceTimersByTimeAsync(3000);
    const sessions = { '2002': first, '2003': second };
    if (row.left) sessions[row.ends[0] as '2002' | '2003'].inviter.moveTo(SessionState.Terminated);
    else calls.hangupCall();
    await vi.advanceTimersByTimeAsync(0);

    expect(context.close).toHaveBeenCalledOnce();
    expect(stopBeside).toHaveBeenCalledOnce();
    expect(store.state.otherCalls).toEqual([]);
    // The end of a call stops what its sender carries, the mix: its own microphone stops here.
    for (const number of row.ends)
      expect(sessions[number as '2002'].peer.track.stop).toHaveBeenCalled();
    if (row.left) expect(sessions[row.left as '2002'].peer.track.stop).not.toHaveBeenCalled();
    expect(store.state.history.map((entry) => entry.number).sort()).toEqual(row.ends);
    // Each entry has its whole time: 2002 talked 4 s before it was put aside, merged 3 s later.
    const byNumber = new Map(store.state.history.map((entry) => [entry.number, entry.duration]));
    if (byNumber.has('2002')) expect(byNumber.get('2002')).toBe(7);
    if (!row.left) {
      expect(store.state.callState).toBe('Ended');
      expect(first.inviter.bye).toHaveBeenCalled();
      expect(second.inviter.bye).toHaveBeenCalled();
      return;
    }
    const going = sessions[row.left as '2002' | '2003'];
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: row.left });
    expect(going.peer.audioSender.track).toBe(going.peer.track);
    expect(going.peer.track.enabled).toBe(true);
    expect(going.inviter.bye).not.toHaveBeenCalled();
  });

  it('a REFER from the current party ends the mix: the other waits held, the target is called', async () => {
    const { store, first, second, context } = await merged();
    const { referral, made } = referralTo('2005');
    second.inviter.delegate?.onRefer?.(referral as unknown as Referral);
    await vi.advanceTimersByTimeAsync(0);
    expect(made.invite).toHaveBeenCalled();
    expect(context.close).toHaveBeenCalledOnce();
    expect(stopBeside).toHaveBeenCalledOnce();
    expect(takeReInvites(first.inviter)[0].sessionDescriptionHandlerOptions.hold).toBe(true);
    expect(first.peer.audioSender.track).toBe(first.peer.track);
    expect(first.peer.track.enabled).toBe(false);
    expect(second.peer.audioSender.track).toBe(second.peer.track);
    expect(second.peer.track.enabled).toBe(false);
    expect(store.state).toMatchObject({ callState: 'Calling', callerNumber: '2005' });
    // The passed call is listed too, until its target answers.
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2002', state: 'Held', held: true }),
      expect.objectContaining({ number: '2003', state: 'Held', held: true }),
    ]);
  });

  it('a mix that cannot be sent leaves the call held aside again, each with its own track', async () => {
    const { store, calls, first, second } = await twoCalls();
    second.peer.audioSender.replaceTrack.mockRejectedValueOnce(new Error('no track'));
    calls.mergeCalls(store.state.otherCalls[0].id);
    takeReInvites(first.inviter);
    await vi.advanceTimersByTimeAsync(0);
    expect(takeReInvites(first.inviter)[0].sessionDescriptionHandlerOptions.hold).toBe(true);
    expect(store.state.alertMessage).toBe(MERGE_FAILED_ALERT);
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2002', state: 'Held', held: true }),
    ]);
    expect(first.peer.audioSender.track).toBe(first.peer.track);
    expect(first.peer.track.enabled).toBe(false);
    expect(second.peer.track.enabled).toBe(true);
    expect(FakeAudioContext.made[0].close).toHaveBeenCalled();
  });
});

describe('several calls at once stay truthful', () => {
  /** A caller waiting beside 2002 while Add Call rings out to 2004. */
  async function waitingWhileCallingOut() {
    const { store, calls } = setup({ callWaiting: () => true });
    const first = await talkTo(calls, '2002');
    const caller = new FakeInvitation('2003');
    calls.onInvite(caller as unknown as Invitation);
    calls.addCall('2004');
    takeReInvites(first.inviter);
    await vi.advanceTimersByTimeAsync(0);
    const waitingId = store.state.otherCalls.find((other) => other.number === '2003')!.id;
    return { store, calls, caller, outgoing: FakeInviter.made[1], waitingId };
  }

  it('Answer on a waiting caller while Add Call rings out moves nothing and says why', async () => {
    const { store, calls, caller, outgoing, waitingId } = await waitingWhileCallingOut();
    calls.answerWaitingCall(waitingId, false);
    expect(caller.accept).not.toHaveBeenCalled();
    expect(caller.reject).not.toHaveBeenCalled();
    expect(store.state.alertMessage).toBe(FINISH_DIALLING_NOTICE);
    expect(store.state.otherCalls.map((other) => [other.number, other.state])).toEqual([
      ['2003', 'Incoming'],
      ['2002', 'Held'],
    ]);
    outgoing.withMedia();
    outgoing.moveTo(SessionState.Established);
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2004' });
    calls.hangupCall();
    expect(outgoing.bye).toHaveBeenCalled();
    expect(store.state.history[0]).toMatchObject({ number: '2004', type: 'outgoing' });
  });

  it('End & Answer on a waiting caller while Add Call rings out calls it off and answers', async () => {
    const { store, calls, caller, outgoing, waitingId } = await waitingWhileCallingOut();
    calls.answerWaitingCall(waitingId, true);
    expect(outgoing.cancel).toHaveBeenCalled();
    expect(caller.accept).toHaveBeenCalled();
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
    expect(store.state.otherCalls.map((other) => other.number)).toEqual(['2002']);
  });

  it('an INVITE with Replaces naming the call aside takes its place aside; the current call goes on', async () => {
    const { store, calls } = setup();
    const first = await talkTo(calls, '2002');
    calls.addCall('2003');
    takeReInvites(first.inviter);
    const second = await talkTo(calls, '2003', () => undefined);
    const replacing = new FakeInvitation('2005');
    const replacingPeer = replacing.withMedia();
    Object.assign(replacing, { replacee: first.inviter });
    replacing.headers.replaces = 'a84b4c76e66710@pbx.test;to-tag=1928301774;from-tag=9fxced76sl';
    calls.onInvite(replacing as unknown as Invitation);

    // Answered as held: the far end is told so in the answer, and hears nothing of us.
    const [answer] = replacing.accept.mock.calls[0] as [ReInviteOptions];
    expect(answer.sessionDescriptionHandlerOptions.hold).toBe(true);
    expect(replacingPeer.track.enabled).toBe(false);
    expect(second.peer.track.enabled).toBe(true);
    first.inviter.moveTo(SessionState.Terminated);
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
    expect(store.state.otherCalls).toEqual([
      expect.objectContaining({ number: '2005', state: 'Held', held: true }),
    ]);
    expect(store.state.history).toEqual([expect.objectContaining({ number: '2002' })]);

    calls.resumeCall(store.state.otherCalls[0].id);
    takeReInvites(second.inviter);
    expect(takeReInvites(replacing)[0].sessionDescriptionHandlerOptions.hold).toBe(false);
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2005' });
    expect(replacingPeer.track.enabled).toBe(true);
    expect(second.peer.track.enabled).toBe(false);
  });

  it.each([true, false])(
    'Do Not Disturb turns a caller away with 480 during a call (Call Waiting %s)',
    async (waiting) => {
      const { store, calls } = setup({
        callWaiting: () => waiting,
        doNotDisturb: () => true,
      });
      await talkTo(calls, '2002');
      const caller = new FakeInvitation('2003');
      calls.onInvite(caller as unknown as Invitation);
      expect(caller.reject).toHaveBeenCalledWith({ statusCode: 480 });
      expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2002' });
      expect(store.state.otherCalls).toEqual([]);
      expect(store.state.history).toEqual([
        expect.objectContaining({ number: '2003', type: 'missed', doNotDisturb: true }),
      ]);
    },
  );

  it.each([
    { refused: 'a target in another domain', host: 'premium.invalid', answered: true },
    { refused: 'a call not answered yet', host: 'pbx.test', answered: false },
  ])('refuses a REFER to $refused with 403; the call goes on and the user is told', async (row) => {
    const { store, calls } = setup();
    calls.addCall('2002');
    await vi.advanceTimersByTimeAsync(0);
    const inviter = FakeInviter.made[0];
    if (row.answered) {
      inviter.withMedia();
      inviter.moveTo(SessionState.Established);
    }
    const { referral, made } = referralTo('1900', row.host);
    inviter.delegate?.onRefer?.(referral as unknown as Referral);
    expect(referral.reject).toHaveBeenCalledWith({ statusCode: 403 });
    expect(referral.accept).not.toHaveBeenCalled();
    expect(made.invite).not.toHaveBeenCalled();
    expect(store.state).toMatchObject({
      callState: row.answered ? 'Active' : 'Calling',
      callerNumber: '2002',
    });
    expect(store.state.alertMessage).toContain('1900');
    expect(inviter.bye).not.toHaveBeenCalled();
  });

  it('answering a waiting caller and following a transfer publish no state the call never had', async () => {
    const { store, calls } = setup({ callWaiting: () => true });
    const first = await talkTo(calls, '2002');
    const seen: string[] = [];
    store.subscribe((state, previous) => {
      if (state.callState !== previous.callState) seen.push(state.callState);
    });
    const caller = new FakeInvitation('2003');
    calls.onInvite(caller as unknown as Invitation);
    calls.answerWaitingCall(store.state.otherCalls[0].id, false);
    takeReInvites(first.inviter);
    expect(store.state).toMatchObject({ callState: 'Active', callerNumber: '2003' });
    expect(seen).toEqual([]);

    const { referral, made } = referralTo('2005');
    caller.delegate?.onRefer?.(referral as unknown as Referral);
    expect(store.state).toMatchObject({ callerNumber: '2005', transferNote: 'Passed on by 2003' });
    made.moveTo(SessionState.Established);
    expect(seen).toEqual(['Calling', 'Active']);
  });

  it('a waiting caller whose current call ended rings next, before a caller who came later', async () => {
    const { store, calls } = setup({ callWaiting: () => true });
    const first = await talkTo(calls, '2002');
    const caller = new FakeInvitation('2003');
    calls.onInvite(caller as unknown as Invitation);
    first.inviter.moveTo(SessionState.Terminated);
    expect(store.state.callState).toBe('Ended');
    const later = new FakeInvitation('2004');
    calls.onInvite(later as unknown as Invitation);
    expect(later.reject).toHaveBeenCalledWith({ statusCode: 486 });
    await vi.advanceTimersByTimeAsync(ENDED_SHOWN_MS);
    expect(store.state).toMatchObject({
      callState: 'Incoming',
      callerNumber: '2003',
      otherCalls: [],
    });
    calls.answerCall();
    expect(caller.accept).toHaveBeenCalled();
    expect(store.state.callState).toBe('Active');
  });

  it('Add Call or Swap while a hold is still on its way refuses visibly and moves nothing', async () => {
    const { store, calls } = setup();
    const first = await talkTo(calls, '2002');
    calls.addCall('2003');
    calls.addCall('2004');
    expect(store.state.alertMessage).toBe(HOLD_PENDING_NOTICE);
    expect(first.inviter.invite).toHaveBeenCalledOnce();
    takeReInvites(first.inviter);
    await vi.advanceTimersByTimeAsync(0);
    expect(FakeInviter.made).toHaveLength(2);
    expect(store.state.callerNumber).toBe('2003');

    store.update({ alertMessage: null });
    const second = FakeInviter.made[1];
    second.withMedia();
    second.moveTo(SessionState.Established);
    second.invite.mockClear();
    const firstId = store.state.otherCalls[0].id;
    calls.resumeCall(firstId);
    calls.resumeCall(firstId);
    expect(store.state.alertMessage).toBe(HOLD_PENDING_NOTICE);
    expect(takeReInvites(second)).toHaveLength(1);
    expect(takeReInvites(first.inviter)).toHaveLength(1);
    expect(store.state.callerNumber).toBe('2002');
  });

  it('a transfer whose outcome never comes ends its wait after a bound; the call goes on', async () => {
    const { store, calls } = setup();
    const { inviter } = await talkTo(calls, '2002');
    const refer = withRefer(inviter);
    calls.transferCall('2005');
    notify(refer.mock.calls[0][1], 'SIP/2.0 100 Trying');
    await vi.advanceTimersByTimeAsync(TRANSFER_OUTCOME_LIMIT_MS);
    expect(store.state).toMatchObject({ callState: 'Active', transferNote: 'no answer' });
    expect(inviter.bye).not.toHaveBeenCalled();
  });

  it.each([
    { outcome: 'SIP/2.0 200 OK', transferredTo: '2005' },
    { outcome: 'SIP/2.0 486 Busy Here', transferredTo: undefined },
    { outcome: undefined, transferredTo: undefined },
  ])(
    'a call that ends before its transfer outcome ($outcome) is listed at once, marked by the outcome',
    async ({ outcome, transferredTo }) => {
      const { store, calls } = setup();
      const { inviter } = await talkTo(calls, '2002');
      const refer = withRefer(inviter);
      calls.transferCall('2005');
      inviter.moveTo(SessionState.Terminated);
      const listed = () => store.state.history.map((entry) => [entry.number, entry.transferredTo]);
      expect(listed()).toEqual([['2002', undefined]]);
      if (outcome) notify(refer.mock.calls[0][1], outcome);
      else await vi.advanceTimersByTimeAsync(TRANSFER_OUTCOME_LIMIT_MS);
      expect(listed()).toEqual([['2002', transferredTo]]);
    },
  );
});
