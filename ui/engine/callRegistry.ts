import { SessionState, type Invitation, type Session, type UserAgent, type Web } from 'sip.js';
import { Call, type CallDirection } from './call';
import { setMicrophone } from './callControls';
import { currentCallEntry, addHistoryEntry } from './callHistory';
import { isListed, listedView, nextPlace, type PlaceEvent } from './callPlaces';
import { moveCallState, type CallEvent } from './callStates';
import { followCallTimer } from './callTimer';
import { watchCall } from './callWatch';
import { narrowOfferToEventClocks } from './eventCodecs';
import { findContactByNumber, normalizeNumber } from './numbers';
import { hearFarEnd, hearSession, playRemoteAudio } from './remoteAudio';
import { endSession, releaseSession } from './sessionEnd';
import { HOLD_PENDING_NOTICE, holdRefusedNotice, signalHold } from './signalledHold';
import { CLEARED_CALL_FIELDS, type PhoneStore } from './store';
import type { CallEndReason } from './types';

// The calls the phone holds: each SIP session is a `Call`, the one the user is on is the focus,
// and the others wait aside, listed in `otherCalls`. The published call fields describe the focus,
// and every change of its state goes through the transition table. Events and timers of a call
// that is no longer the focus are ignored, so a late BYE answer or a pending "Idle" can never touch
// the call that followed it.
//
// The features (plain calls, the second line, call waiting, merge) sit side by side on the
// registry: each owns its SIP events and acts through the registry's commands; where one must have
// its say in another's path (a merge when a party hangs up), it does so through `CallFeature`.
//
// A call also ends by itself when it can no longer be carried: its media died, its connection to the
// PBX dropped before it was answered, or no final answer came within the bound. Such an end is
// treated as the far end hanging up, and the reason is published beside the call state.

export const ENDED_SHOWN_MS = 1200;

/** What the call modules get from the engine. */
export interface CallDependencies {
  store: PhoneStore;
  /** The running SIP user agent, none before the first real registration. */
  userAgent: () => UserAgent | undefined;
  /** Registration and calls are simulated; decided anew at every registerSip. */
  mockMode: () => boolean;
  /** The hidden element that plays the far end's audio (id "remoteAudio"). */
  remoteAudio: () => HTMLAudioElement | null;
  /** Whether Do Not Disturb turns incoming calls away now; never when not given. */
  doNotDisturb?: () => boolean;
  /** Whether a second caller may wait beside the answered call; never when not given. */
  callWaiting?: () => boolean;
}

export interface CallDeps extends CallDependencies {
  /** Sends the far end's audio back to the default output when a call is over. */
  routeAudioOutput: (speaker: boolean) => Promise<void>;
  /** Sees each session's media handler, whose microphone tracks may come later. */
  followLocalTracks?: (handler: Web.SessionDescriptionHandler) => void;
}

/** What a feature may add to the registry's paths; every part is optional. */
export interface CallFeature {
  /** Takes a new INVITE before the features after it; true when it dealt with it. */
  receive?(invitation: Invitation): boolean;
  /** A session of ours is followed from now on. */
  follow?(call: Call, session: Session): void;
  /** Keeps a new caller from ringing, though no call is in progress (one waits for its turn). */
  keepsCallersOut?(): boolean;
  /** Once an ended call was shown, lets a call ring in its place; true when one does. */
  ringNext?(): boolean;
  /** Refuses to put the focused call aside, saying why. */
  refusesAside?(): boolean;
  /** The focused call is about to be hung up by the user. */
  hangingUp?(): void;
  /** Takes over the end of the focused call `call`; true when it did. */
  takesEnd?(call: Call): boolean;
  /** A call aside changed its session state. */
  asideChanged?(call: Call, state: SessionState): void;
  /** The far end of the focused call passes it on: whatever joins it to others ends. */
  leavingForTransfer?(call: Call): void;
  dispose?(): void;
}

export class CallRegistry {
  /** The call the user is on; moved only by `focusOn`. */
  private focused: Call | undefined;
  /** The calls listed beside the focus (waiting, aside or merged), in the order shown. */
  private readonly listed: Call[] = [];
  private readonly features: CallFeature[] = [];
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly pendingTimers = new Set<ReturnType<typeof setTimeout>>();
  private readonly stopCallTimer: () => void;

  constructor(readonly deps: CallDeps) {
    this.stopCallTimer = followCallTimer(deps.store);
  }

  /** Adds features; a new INVITE is offered to them in this order. */
  use(...features: CallFeature[]): void {
    this.features.push(...features);
  }

  get currentSession(): Session | undefined {
    return this.current?.session;
  }

  get current(): Call | undefined {
    return this.focused;
  }

  /**
   * The one place the focus moves: `next` becomes the call the user is on (undefined: the phone is
   * free for the next). Refused while another call is in progress, unless `next` takes the place of
   * that very call (`replacing`): no call the user is on can be lost from sight.
   */
  focusOn(next: Call | undefined, replacing?: Call): boolean {
    const current = this.focused;
    if (current === next) return true;
    if (next && current && current !== replacing && this.callInProgress()) {
      console.warn('SIP Context: Another call is in progress; it stays the current one.');
      return false;
    }
    if (next && !this.place(next, 'focus')) return false;
    current?.stopMediaWatch();
    // The call left behind is over unless it was put somewhere first (aside).
    if (current?.place === 'focus') this.place(current, 'end');
    this.cancelIdle();
    this.focused = next;
    return true;
  }

  /**
   * The one place a call moves between the focus, the list beside it and its end, by the table of
   * places; the list published beside the focus follows. A listed call goes last, or right after
   * `after`. False, changing nothing, when the table refuses the move.
   */
  place(call: Call, event: PlaceEvent, after?: Call): boolean {
    const to = nextPlace(call.place, event);
    if (!to) {
      console.warn(`SIP Context: A call in place "${call.place}" cannot ${event}.`);
      return false;
    }
    const wasListed = isListed(call.place);
    call.place = to;
    if (isListed(to) && !wasListed) {
      const at = after ? this.listed.indexOf(after) : -1;
      this.listed.splice(at < 0 ? this.listed.length : at + 1, 0, call);
    } else if (!isListed(to) && wasListed) {
      this.listed.splice(this.listed.indexOf(call), 1);
    }
    if (wasListed || isListed(to)) this.publishList();
    return true;
  }

  /** Publishes the list beside the focus, read off the listed calls. */
  private publishList(): void {
    const { store } = this.deps;
    const shown = store.state.otherCalls;
    store.update({
      otherCalls: this.listed.map((listed) =>
        listedView(
          listed,
          shown.find((other) => other.id === listed.id),
        ),
      ),
    });
  }

  /**
   * Whether a hold or resume is on its way for the focus or a call aside (a swap midway): the
   * focus's hold cannot change meanwhile without the two calls ending up where neither shows.
   */
  holdInFlight(): boolean {
    return Boolean(this.current?.holdPending) || this.asideCalls().some((call) => call.holdPending);
  }

  /** The answered calls beside the focus: held aside or merged with it. */
  asideCalls(): Call[] {
    return this.listed.filter((call) => call.place === 'aside' || call.place === 'merged');
  }

  /** The call `id` held aside or merged, if it is. */
  asideCall(id: string): Call | undefined {
    return this.asideCalls().find((call) => call.id === id);
  }

  isAside(call: Call): boolean {
    return call.place === 'aside' || call.place === 'merged';
  }

  /** The talk time of a listed call, which counts on while it is listed. */
  private listedDuration(call: Call): number {
    const shown = this.deps.store.state.otherCalls.find((other) => other.id === call.id);
    return shown?.duration ?? call.party.duration;
  }

  /** Whether the outgoing call's INVITE left, once it has or cannot any more. */
  whenOutgoingSent = (): Promise<boolean> => this.current?.outgoingSent ?? Promise.resolve(false);

  /** The user agent's `onInvite` delegate: the first feature that takes the INVITE deals with it. */
  onInvite = (invitation: Invitation): void => {
    console.log('Incoming call received');
    this.features.some((feature) => feature.receive?.(invitation));
  };

  dispose(): void {
    for (const feature of this.features) feature.dispose?.();
    this.stopCallTimer();
    this.current?.stopMediaWatch();
    this.cancelIdle();
    for (const timer of this.pendingTimers) clearTimeout(timer);
    this.pendingTimers.clear();
  }

  /**
   * Writes the focused call's one history entry; the first of the paths that end a call wins. A
   * call whose transfer waits for its outcome is marked transferred only once the outcome is known.
   */
  recordCallHistory(): void {
    const call = this.current;
    if (!call || call.historyRecorded) return;
    const entry = currentCallEntry(this.deps.store, call, this.contactName);
    if (!entry) return;
    call.historyRecorded = true;
    call.entryId = addHistoryEntry(this.deps.store, {
      ...entry,
      transferredTo: call.transferredTo,
    });
  }

  /** A call put aside changed state; once ended, its entry is written and it leaves the list. */
  followAsideEnd(call: Call, state: SessionState): void {
    for (const feature of this.features) feature.asideChanged?.(call, state);
    if (state !== SessionState.Terminated) return;
    if (call.aside && !call.historyRecorded) {
      call.historyRecorded = true;
      const duration = this.listedDuration(call);
      call.entryId = addHistoryEntry(this.deps.store, { ...call.aside, duration });
    }
    if (isListed(call.place)) this.place(call, 'end');
  }

  /** A new focused call, unless another is in progress that it does not take the place of. */
  beginCall(direction: CallDirection, replacing?: Call): Call | undefined {
    const call = new Call(direction);
    if (!this.focusOn(call, replacing)) return undefined;
    this.deps.store.update({ callEndReason: null, isHeldByFarEnd: false });
    // A call put aside stopped our hearing of the far end; the new one is heard.
    hearFarEnd(this.deps.remoteAudio(), true);
    return call;
  }

  isCurrent(call: Call): boolean {
    return call === this.current;
  }

  callInProgress(): boolean {
    const state = this.deps.store.state.callState;
    return state !== 'Idle' && state !== 'Ended';
  }

  /** Whether the focused call is answered (talking or held). */
  answered(): boolean {
    const state = this.deps.store.state.callState;
    return state === 'Active' || state === 'Held';
  }

  /** Whether a new caller may ring: no call is in progress and no feature keeps callers out. */
  freeForCaller(): boolean {
    return !this.callInProgress() && !this.features.some((feature) => feature.keepsCallersOut?.());
  }

  /** The call of ours whose session is `session`, focused or aside. */
  callOf(session: Session): Call | undefined {
    if (this.current?.session === session) return this.current;
    return this.asideCalls().find((call) => call.session === session);
  }

  /** Follows an outgoing session's states and plays its far end. */
  followOutgoing(call: Call, session: Session): void {
    const { store } = this.deps;
    call.session = session;
    session.stateChange.addListener((state) => {
      console.log('Call state change:', state);
      if (!this.isCurrent(call)) return this.followAsideEnd(call, state);
      if (state === SessionState.Establishing) moveCallState(store, 'ring');
      if (state === SessionState.Established) {
        moveCallState(store, 'answered');
        this.watch(call, session);
      }
      if (state === SessionState.Terminating || state === SessionState.Terminated) {
        this.recordCallHistory();
        this.endCall(call);
      }
    });
    this.playRemoteAudio(call, session);
    for (const feature of this.features) feature.follow?.(call, session);
  }

  /** Follows an incoming session's states and plays its far end. */
  followIncoming(call: Call, invitation: Invitation): void {
    // Our answers keep to the codecs whose clock the caller's telephone events run at.
    invitation.sessionDescriptionHandlerModifiers = [narrowOfferToEventClocks];
    invitation.sessionDescriptionHandlerModifiersReInvite = [narrowOfferToEventClocks];
    invitation.stateChange.addListener((state) => {
      if (!this.isCurrent(call)) return this.followAsideEnd(call, state);
      if (state === SessionState.Established) this.watch(call, invitation);
      if (state !== SessionState.Terminated) return;
      this.recordCallHistory();
      this.endCall(call);
    });
    this.playRemoteAudio(call, invitation);
    for (const feature of this.features) feature.follow?.(call, invitation);
  }

  /** "Ended" now, "Idle" 1200 ms after the first end of this call, unless a feature takes the end. */
  endCall(call: Call): void {
    if (!this.isCurrent(call)) return;
    if (this.features.some((feature) => feature.takesEnd?.(call))) return;
    call.stopMediaWatch();
    call.stopAnswerLimit();
    moveCallState(this.deps.store, 'end');
    this.scheduleIdle(call);
  }

  /**
   * Ends the call as if the far end had hung up: one history entry, "Ended" with the reason, and a
   * best-effort BYE (or CANCEL, or decline) that also lets the media go.
   */
  endForFault(call: Call, reason: CallEndReason | null): void {
    if (!this.isCurrent(call) || !this.callInProgress()) return;
    console.warn(`SIP Context: The call is over: ${reason ?? 'the far end closed its media'}`);
    this.deps.store.update({ callEndReason: reason });
    this.recordCallHistory();
    this.endCall(call);
    if (call.session) releaseSession(call.session);
  }

  // What a hang-up sets off (a call coming back once this one ended) is published as one change.
  hangupCall = (): void => this.deps.store.batch(() => this.hangUp());

  private hangUp(): void {
    for (const feature of this.features) feature.hangingUp?.();
    const call = this.current;
    call?.stopMediaWatch();
    this.recordCallHistory();
    moveCallState(this.deps.store, 'end');
    const session = call?.session;
    if (call) call.session = undefined;
    if (session) endSession(session);
    if (call) this.scheduleIdle(call);
  }

  /** The far end of the focused call passes it on: features let go of what joins it to others. */
  leaveForTransfer(call: Call): void {
    for (const feature of this.features) feature.leavingForTransfer?.(call);
  }

  /**
   * Holds or resumes the focused call by re-INVITE. `done` runs only once the far end took it, so
   * nothing claims a hold it was not told of. False when the call has no answered session.
   */
  holdBySignal(held: boolean, done: () => void): boolean {
    const call = this.current;
    if (!call) return false;
    if (call.holdPending) {
      this.deps.store.update({ alertMessage: HOLD_PENDING_NOTICE });
      return false;
    }
    return signalHold(call, held, {
      isCurrent: () => this.isCurrent(call),
      later: this.later,
      onTaken: () => {
        if (!this.isCurrent(call)) return;
        hearFarEnd(this.deps.remoteAudio(), !held);
        done();
      },
      onDialogGone: () => this.endForFault(call, 'connection lost'),
      onRefused: () => this.deps.store.update({ alertMessage: holdRefusedNotice(held) }),
    });
  }

  /**
   * Puts the focused answered call aside for another (a second line): it is held by signalling,
   * whatever "Signal Hold" says, then listed in `otherCalls` and the phone is free for the next call,
   * which `then` may place. Our microphone is not sent to a call put aside.
   */
  putCurrentCallAside(then: () => void = () => undefined): boolean {
    const moveAside = this.asideMove(then);
    if (!moveAside) return false;
    if (this.current?.heldBySignal) {
      moveAside();
      return true;
    }
    return this.holdBySignal(true, moveAside);
  }

  /**
   * What lists the focused answered call aside, once it is held, and runs `then` (the next call
   * placed, answered or resumed) in the same published change; none without an answered call or
   * when a feature refuses (a merge).
   */
  asideMove(then: () => void): (() => void) | undefined {
    if (this.features.some((feature) => feature.refusesAside?.())) return undefined;
    const call = this.current;
    const entry = call && currentCallEntry(this.deps.store, call, this.contactName);
    if (!call || !entry) return undefined;
    const { store } = this.deps;
    return () =>
      store.batch(() => {
        if (!this.isCurrent(call)) return;
        call.aside = entry;
        call.party = { name: entry.name, number: entry.number, duration: entry.duration };
        if (!this.place(call, 'putAside')) return;
        this.focusOn(undefined);
        setMicrophone(call.session, false);
        moveCallState(store, 'aside', CLEARED_CALL_FIELDS);
        // Its media is still followed while it waits aside.
        if (call.session) this.watch(call, call.session);
        then();
      });
  }

  /**
   * Resumes `call` from aside; once its far end took the resume, `taken` runs, by default making it
   * the focus again. False when it has no answered session to resume.
   */
  bringBack(
    call: Call,
    taken = () => {
      if (!this.callInProgress()) this.makeCurrent(call);
    },
  ): boolean {
    const sent = signalHold(call, false, {
      isCurrent: () => this.isAside(call),
      later: this.later,
      onTaken: taken,
      onDialogGone: () => {
        if (call.session) endSession(call.session);
      },
      onRefused: () => this.deps.store.update({ alertMessage: holdRefusedNotice(false) }),
    });
    if (!sent) console.warn('SIP Context: The call put aside has no answered session.');
    return sent;
  }

  /** `call`, waiting aside, becomes the focus again, heard and talked to. */
  makeCurrent(call: Call, event: CallEvent = 'resume', replacing?: Call): void {
    const { store } = this.deps;
    const entry = call.aside;
    if (!entry || call.session?.state !== SessionState.Established) return;
    const duration = this.listedDuration(call);
    let focused = false;
    store.batch(() => {
      focused = this.focusOn(call, replacing);
      if (!focused) return;
      call.aside = undefined;
      moveCallState(store, event, {
        ...CLEARED_CALL_FIELDS,
        callerName: entry.name,
        callerNumber: entry.number,
        callDuration: duration,
        callNotes: entry.notes,
      });
    });
    if (!focused) return;
    setMicrophone(call.session, true);
    const audio = this.deps.remoteAudio();
    hearFarEnd(audio, true);
    hearSession(audio, call.session);
    this.watch(call, call.session);
  }

  /** Follows an answered call's media and the far end's holds. */
  watch(call: Call, session: Session): void {
    call.answered = true;
    call.stopAnswerLimit();
    call.stopMediaWatch();
    call.stopMediaWatch = watchCall(session, {
      store: this.deps.store,
      isCurrent: () => this.isCurrent(call),
      onLost: () => this.endWatched(call, 'connection lost'),
      onClosedByFarEnd: () => this.endWatched(call, null),
      later: this.later,
    });
  }

  /** Plays the far end of `call` whenever its media appear, while it is the focus. */
  private playRemoteAudio(call: Call, session: Session): void {
    playRemoteAudio(session, {
      heard: () => this.isCurrent(call),
      remoteAudio: this.deps.remoteAudio,
      followLocalTracks: this.deps.followLocalTracks,
      later: this.later,
    });
  }

  /**
   * A watched call's media is over: the focus ends as if the far end hung up; one put aside ends
   * at once (its entry written, off the list) and lets its session go, so no dead call waits there
   * to be resumed.
   */
  private endWatched(call: Call, reason: CallEndReason | null): void {
    if (this.isCurrent(call)) return this.endForFault(call, reason);
    const { session } = call;
    // A call we passed on waits for the outcome: its far end leaving is how a transfer goes.
    if (!call.aside || !session || call.transferPending) return;
    // Over now, not once its BYE is answered: a dead call cannot be taken back meanwhile.
    this.followAsideEnd(call, SessionState.Terminated);
    releaseSession(session);
  }

  /** "Idle" with every value the call left behind cleared, in one write. */
  private scheduleIdle(call: Call): void {
    if (this.idleTimer !== undefined) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = undefined;
      if (!this.isCurrent(call) || this.features.some((feature) => feature.ringNext?.())) return;
      if (moveCallState(this.deps.store, 'settle', CLEARED_CALL_FIELDS)) {
        hearFarEnd(this.deps.remoteAudio(), true);
        void this.deps.routeAudioOutput(false);
      }
    }, ENDED_SHOWN_MS);
  }

  private cancelIdle(): void {
    clearTimeout(this.idleTimer);
    this.idleTimer = undefined;
  }

  /** A number without digits (an anonymous caller) matches no contact. */
  contactName = (number: string): string => {
    if (!normalizeNumber(number)) return '';
    return findContactByNumber(this.deps.store.state.contacts, number)?.name ?? '';
  };

  /** Runs `run` in `ms` unless the registry is disposed first; returns what cancels it sooner. */
  later = (ms: number, run: () => void): (() => void) => {
    const timer = setTimeout(() => {
      this.pendingTimers.delete(timer);
      run();
    }, ms);
    this.pendingTimers.add(timer);
    return () => {
      clearTimeout(timer);
      this.pendingTimers.delete(timer);
    };
  };
}
