import { SessionState, type Session, type UserAgent, type Web } from 'sip.js';
import { Call, type CallDirection } from './call';
import { followAsideEnd } from './callAside';
import { addHistoryEntry, currentCallEntry } from './callHistory';
import { moveCallState } from './callStates';
import { followCallTimer } from './callTimer';
import { watchCall } from './callWatch';
import { findContactByNumber, normalizeNumber } from './numbers';
import { releaseSession } from './sessionEnd';
import { hearFarEnd, playRemoteAudio } from './remoteAudio';
import { CLEARED_CALL_FIELDS, type PhoneStore } from './store';
import type { CallEndReason } from './types';

// The calls the phone holds and the current one's lifecycle: each SIP session is a `Call`; the
// published call fields describe the current one, and every change of its state goes through the
// transition table. Events and timers of a call that is no longer the current one are ignored, so
// a late BYE answer or a pending "Idle" can never touch the call that followed it.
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

export class CallLifecycle {
  /** The call the user is on; moved only by `focusOn`. */
  private focused: Call | undefined;
  /** The answered calls put aside for the current one, held by signalling, by id. */
  protected readonly asideCalls = new Map<string, Call>();
  protected idleTimer: ReturnType<typeof setTimeout> | undefined;
  protected readonly pendingTimers = new Set<ReturnType<typeof setTimeout>>();
  protected readonly stopCallTimer: () => void;

  constructor(protected readonly deps: CallDeps) {
    this.stopCallTimer = followCallTimer(deps.store);
  }

  get currentSession(): Session | undefined {
    return this.current?.session;
  }

  protected get current(): Call | undefined {
    return this.focused;
  }

  /**
   * The one place the focus moves: `next` becomes the call the user is on (undefined: the phone is
   * free for the next). Refused while another call is in progress, unless `next` takes the place of
   * that very call (`replacing`): no call the user is on can be lost from sight.
   */
  protected focusOn(next: Call | undefined, replacing?: Call): boolean {
    const current = this.focused;
    if (current === next) return true;
    if (next && current && current !== replacing && this.callInProgress()) {
      console.warn('SIP Context: Another call is in progress; it stays the current one.');
      return false;
    }
    current?.stopMediaWatch();
    this.cancelIdle();
    this.focused = next;
    return true;
  }

  get currentCall(): Call | undefined {
    return this.current;
  }

  /** Whether the outgoing call's INVITE left, once it has or cannot any more. */
  whenOutgoingSent = (): Promise<boolean> => this.current?.outgoingSent ?? Promise.resolve(false);

  dispose(): void {
    this.stopCallTimer();
    this.current?.stopMediaWatch();
    this.cancelIdle();
    for (const timer of this.pendingTimers) clearTimeout(timer);
    this.pendingTimers.clear();
  }

  /**
   * Writes the current call's one history entry; the first of the paths that end a call wins. A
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

  /** A call put aside ended: its entry is written and it leaves the list. */
  protected followAsideEnd(call: Call, state: SessionState): void {
    followAsideEnd(this.deps.store, call, state);
    if (state === SessionState.Terminated) this.asideCalls.delete(call.id);
  }

  /** Plays the far end of `call` whenever its media appear, while it is the current call. */
  protected playRemoteAudio(call: Call, session: Session): void {
    playRemoteAudio(session, {
      heard: () => this.isCurrent(call),
      remoteAudio: this.deps.remoteAudio,
      followLocalTracks: this.deps.followLocalTracks,
      later: this.later,
    });
  }

  /** A new current call, unless another is in progress that it does not take the place of. */
  protected beginCall(direction: CallDirection, replacing?: Call): Call | undefined {
    const call = new Call(direction);
    if (!this.focusOn(call, replacing)) return undefined;
    this.deps.store.update({ callEndReason: null, isHeldByFarEnd: false });
    // A call put aside stopped our hearing of the far end; the new one is heard.
    hearFarEnd(this.deps.remoteAudio(), true);
    return call;
  }

  protected isCurrent(call: Call): boolean {
    return call === this.current;
  }

  protected callInProgress(): boolean {
    const state = this.deps.store.state.callState;
    return state !== 'Idle' && state !== 'Ended';
  }

  /** "Ended" now, "Idle" 1200 ms after the first end of this call. */
  protected endCall(call: Call): void {
    if (!this.isCurrent(call)) return;
    call.stopMediaWatch();
    call.stopAnswerLimit();
    moveCallState(this.deps.store, 'end');
    this.scheduleIdle(call);
  }

  /**
   * Ends the call as if the far end had hung up: one history entry, "Ended" with the reason, and a
   * best-effort BYE (or CANCEL, or decline) that also lets the media go.
   */
  protected endForFault(call: Call, reason: CallEndReason | null): void {
    if (!this.isCurrent(call) || !this.callInProgress()) return;
    console.warn(`SIP Context: The call is over: ${reason ?? 'the far end closed its media'}`);
    this.deps.store.update({ callEndReason: reason });
    this.recordCallHistory();
    this.endCall(call);
    if (call.session) releaseSession(call.session);
  }

  /** Follows an answered call's media and the far end's holds. */
  protected watch(call: Call, session: Session): void {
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

  /**
   * A watched call's media is over: the current call ends as if the far end hung up; one put aside
   * lets its session go, whose end writes its entry and takes it off the list, so no dead call
   * waits there to be resumed.
   */
  private endWatched(call: Call, reason: CallEndReason | null): void {
    if (this.isCurrent(call)) this.endForFault(call, reason);
    else if (call.aside && call.session) releaseSession(call.session);
  }

  /** "Idle" with every value the call left behind cleared, in one write. */
  protected scheduleIdle(call: Call): void {
    if (this.idleTimer !== undefined) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = undefined;
      if (!this.isCurrent(call) || this.ringNext()) return;
      if (moveCallState(this.deps.store, 'settle', CLEARED_CALL_FIELDS)) {
        hearFarEnd(this.deps.remoteAudio(), true);
        void this.deps.routeAudioOutput(false);
      }
    }, ENDED_SHOWN_MS);
  }

  /** Once an ended call was shown, a call that waited for it may ring instead; true when one does. */
  protected ringNext(): boolean {
    return false;
  }

  protected cancelIdle(): void {
    clearTimeout(this.idleTimer);
    this.idleTimer = undefined;
  }

  /** A number without digits (an anonymous caller) matches no contact. */
  protected contactName = (number: string): string => {
    if (!normalizeNumber(number)) return '';
    return findContactByNumber(this.deps.store.state.contacts, number)?.name ?? '';
  };

  /** Runs `run` in `ms` unless the engine is disposed first; returns what cancels it sooner. */
  protected later = (ms: number, run: () => void): (() => void) => {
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
