import { Invitation, Inviter, SessionState, UserAgent, type Session, type Web } from 'sip.js';
import { attempt } from './attempt';
import { Call, type CallDirection } from './call';
import { addHistoryEntry, currentCallEntry } from './callHistory';
import { endReasonForStatus } from './callHealth';
import { AUDIO_OPTIONS } from './callMedia';
import { moveCallState } from './callStates';
import { followCallTimer } from './callTimer';
import { watchCall } from './callWatch';
import { narrowOfferToEventClocks } from './eventCodecs';
import { findContactByNumber, normalizeNumber } from './numbers';
import { refreshDialog } from './dialogRefresh';
import { releaseSession, endSession } from './sessionEnd';
import { holdRefusedNotice, signalHold } from './signalledHold';
import { hearFarEnd, playRemoteAudio } from './remoteAudio';
import { CLEARED_CALL_FIELDS, type PhoneStore } from './store';
import type { CallEndReason } from './types';
import { bringWindowToFront } from './windowRaise';

// The lifecycle of calls: placing, receiving, answering and ending them. Each SIP session is a
// `Call`; the published call fields describe the current one, and every change of its state goes
// through the transition table. Events and timers of a call that is no longer the current one
// are ignored, so a late BYE answer or a pending "Idle" can never touch the call that followed it.
//
// A call also ends by itself when it can no longer be carried: its media died, its connection to the
// PBX dropped before it was answered, or no final answer came within the bound. Such an end is
// treated as the far end hanging up, and the reason is published beside the call state.

export const NOT_CONNECTED_ALERT =
  'SIP VoIP Connection Required: Please connect your extension before placing calls.';
export const ENDED_SHOWN_MS = 1200;
export const MOCK_ANSWER_MS = 2000;
export { MEDIA_GRACE_MS } from './callWatch';
/** How long an outgoing call may go without a final answer: longer than phones ring (60 s). */
export const ANSWER_LIMIT_MS = 90_000;

const AUDIO_ONLY = { sessionDescriptionHandlerOptions: AUDIO_OPTIONS };

const SIMULATED_CALLER = { number: '101', name: 'TalveraPBX Support (Simulated)' };

/** What the call modules get from the engine. */
export interface CallDependencies {
  store: PhoneStore;
  /** The running SIP user agent, none before the first real registration. */
  userAgent: () => UserAgent | undefined;
  /** Registration and calls are simulated; decided anew at every registerSip. */
  mockMode: () => boolean;
  /** The hidden element that plays the far end's audio (id "remoteAudio"). */
  remoteAudio: () => HTMLAudioElement | null;
}

export interface CallDeps extends CallDependencies {
  /** Sends the far end's audio back to the default output when a call is over. */
  routeAudioOutput: (speaker: boolean) => Promise<void>;
  /** Sees each session's media handler, whose microphone tracks may come later. */
  followLocalTracks?: (handler: Web.SessionDescriptionHandler) => void;
}

export class CallControl {
  private current: Call | undefined;
  private idleTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly pendingTimers = new Set<ReturnType<typeof setTimeout>>();
  private readonly stopCallTimer: () => void;

  constructor(private readonly deps: CallDeps) {
    this.stopCallTimer = followCallTimer(deps.store);
  }

  get currentSession(): Session | undefined {
    return this.current?.session;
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

  makeCall = (number: string): void => {
    if (!number) return;
    const { store } = this.deps;
    if (store.state.registrationState !== 'Registered') {
      store.update({ alertMessage: NOT_CONNECTED_ALERT });
      return;
    }
    if (this.callInProgress()) {
      console.warn('SIP Context: A call is in progress; hang it up before placing another.');
      return;
    }
    const call = this.beginCall('outgoing');
    const dialled = number.replace(/[^0-9*#+]/g, '');
    const calling = {
      callerNumber: dialled,
      callerName: this.contactName(dialled) || 'Unknown Contact',
    };

    if (this.deps.mockMode()) {
      call.outgoingSent = Promise.resolve(true);
      moveCallState(store, 'dial', calling);
      this.later(MOCK_ANSWER_MS, () => {
        if (this.isCurrent(call) && store.state.callState === 'Calling') {
          moveCallState(store, 'answered');
        }
      });
      return;
    }
    const userAgent = this.deps.userAgent();
    if (!userAgent) {
      moveCallState(store, 'dial', calling);
      console.error('SIP UserAgent is not running.');
      this.endCall(call);
      return;
    }
    try {
      // "#" is not allowed as-is in the user part of a SIP address; service codes need it escaped.
      const user = dialled.replaceAll('#', '%23');
      const target = UserAgent.makeURI(`sip:${user}@${store.state.sipConfig.domain}`);
      if (!target) throw new Error('Invalid target URI');
      const inviter = new Inviter(userAgent, target, AUDIO_ONLY);
      call.session = inviter;
      inviter.stateChange.addListener((state) => {
        console.log('Call state change:', state);
        if (!this.isCurrent(call)) return this.followAside(call, state);
        if (state === SessionState.Establishing) moveCallState(store, 'ring');
        if (state === SessionState.Established) {
          moveCallState(store, 'answered');
          this.watch(call, inviter);
        }
        if (state === SessionState.Terminating || state === SessionState.Terminated) {
          this.recordCallHistory();
          this.endCall(call);
        }
      });
      this.playRemoteAudio(inviter);
      // Any answer beyond 100 Trying means the call reached a phone, which tells a callee's 480
      // (declined) from the network's (nobody there).
      let reached = false;
      // invite() opens the peer connection and asks for the microphone at once; "Calling" is
      // published after that, so the ringback and the screens that follow it do not delay the call.
      const invited = inviter.invite({
        requestDelegate: {
          onProgress: ({ message }) => {
            reached ||= (message.statusCode ?? 0) > 100;
          },
          onReject: ({ message }) => {
            const reason = endReasonForStatus(message.statusCode ?? 0, reached);
            if (reason && this.isCurrent(call)) store.update({ callEndReason: reason });
          },
        },
      });
      call.outgoingSent = invited.then(
        () => true,
        () => false,
      );
      moveCallState(store, 'dial', calling);
      this.later(ANSWER_LIMIT_MS, () => {
        if (this.isCurrent(call) && store.state.callState === 'Calling') {
          this.endForFault(call, 'unavailable');
        }
      });
      invited.catch((error: unknown) => {
        console.error('SIP Context: inviter.invite() failed asynchronously:', error);
        if (!this.isCurrent(call)) return;
        this.recordCallHistory();
        this.endCall(call);
      });
    } catch (error) {
      moveCallState(store, 'dial', calling);
      console.error('SIP JS call error:', error);
      this.endCall(call);
    }
  };

  /** The user agent's `onInvite` delegate. A call already in progress turns the new one away as busy. */
  onInvite = (invitation: Invitation): void => {
    console.log('Incoming call received');
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    const name = this.contactName(number) || 'Incoming Caller';
    if (this.callInProgress()) {
      this.rejectAsBusy(invitation, number, name);
      return;
    }
    const call = this.beginCall('incoming');
    call.session = invitation;
    // Our answers keep to the codecs whose clock the caller's telephone events run at.
    invitation.sessionDescriptionHandlerModifiers = [narrowOfferToEventClocks];
    invitation.sessionDescriptionHandlerModifiersReInvite = [narrowOfferToEventClocks];
    moveCallState(this.deps.store, 'incoming', { callerNumber: number, callerName: name });
    invitation.stateChange.addListener((state) => {
      if (!this.isCurrent(call)) return this.followAside(call, state);
      if (state === SessionState.Established) this.watch(call, invitation);
      if (state !== SessionState.Terminated) return;
      this.recordCallHistory();
      this.endCall(call);
    });
    this.playRemoteAudio(invitation);
  };

  answerCall = (): void => {
    const { store } = this.deps;
    if (this.deps.mockMode()) {
      if (store.state.callState === 'Incoming') moveCallState(store, 'accept');
      return;
    }
    const call = this.current;
    const invitation = call?.session;
    if (!call || !(invitation instanceof Invitation)) return;
    if (call.isAnswering) {
      console.log('SIP Context: Already answering this invitation.');
      return;
    }
    // A caller who gave up a moment ago leaves "Ended" showing: nothing is left to answer.
    if (store.state.callState !== 'Incoming') return;
    call.isAnswering = true;
    moveCallState(store, 'accept');
    attempt(() => invitation.accept(AUDIO_ONLY))
      .then(() => console.log('SIP Context: Invitation accepted successfully.'))
      .catch((error: unknown) => {
        console.error('Failed to answer incoming invitation:', error);
        this.endCall(call);
      })
      .finally(() => {
        call.isAnswering = false;
      });
  };

  hangupCall = (): void => {
    const call = this.current;
    call?.stopMediaWatch();
    this.recordCallHistory();
    moveCallState(this.deps.store, 'end');
    const session = call?.session;
    if (call) call.session = undefined;
    if (session) endSession(session);
    if (call) this.scheduleIdle(call);
  };

  /**
   * The connection to the PBX dropped. A call still ringing cannot be completed or called off
   * through it any more (its answer or CANCEL would travel the lost connection), so it ends; an
   * answered call goes on while its media flow and is refreshed once the phone is back.
   */
  onConnectionLost = (): void => {
    const state = this.deps.store.state.callState;
    const call = this.current;
    if (!call?.session || (state !== 'Calling' && state !== 'Incoming')) return;
    this.endForFault(call, 'connection lost');
  };

  /**
   * The phone is registered again on a new connection. The answered call is refreshed with a
   * re-INVITE, so the far end learns the new contact (and ICE restarts where the media broke).
   */
  onReconnected = (): void => {
    const call = this.current;
    if (!call || !this.callInProgress()) return;
    refreshDialog(call, {
      stillWanted: () => this.isCurrent(call),
      later: this.later,
      onDialogGone: () => this.endForFault(call, 'connection lost'),
    });
  };

  simulateIncomingCall = (): void => {
    console.log('SIP Context: Simulating incoming call for testing');
    this.cancelIdle();
    this.beginCall('incoming');
    moveCallState(this.deps.store, 'incoming', {
      callerNumber: SIMULATED_CALLER.number,
      callerName: SIMULATED_CALLER.name,
    });
  };

  /**
   * Holds or resumes the current call by re-INVITE. `done` runs only once the far end took it, so
   * nothing claims a hold it was not told of. False when the call has no answered session.
   */
  holdBySignal(held: boolean, done: () => void): boolean {
    const call = this.current;
    if (!call) return false;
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
   * Puts the current answered call aside for another (a second line): it is held by signalling,
   * whatever "Signal Hold" says, then listed in `otherCalls` and the phone is free for the next call.
   */
  putCurrentCallAside(): boolean {
    const call = this.current;
    const entry = call && currentCallEntry(this.deps.store, call.direction, this.contactName);
    if (!call || !entry) return false;
    const moveAside = () => {
      if (!this.isCurrent(call)) return;
      call.aside = entry;
      call.stopMediaWatch();
      this.current = undefined;
      const summary = call.summary();
      moveCallState(this.deps.store, 'aside', {
        ...CLEARED_CALL_FIELDS,
        otherCalls: summary ? [...this.deps.store.state.otherCalls, summary] : [],
      });
    };
    if (call.heldBySignal) {
      moveAside();
      return true;
    }
    return this.holdBySignal(true, moveAside);
  }

  /** Writes the current call's one history entry; the first of the paths that end a call wins. */
  recordCallHistory(): void {
    const call = this.current;
    if (!call || call.historyRecorded) return;
    const entry = currentCallEntry(this.deps.store, call.direction, this.contactName);
    if (!entry) return;
    call.historyRecorded = true;
    addHistoryEntry(this.deps.store, entry);
  }

  /** Raises the desktop window for a ringing call. */
  bringWindowToFront = (): Promise<void> => bringWindowToFront(this.later);

  private playRemoteAudio(session: Session): void {
    playRemoteAudio(session, {
      remoteAudio: this.deps.remoteAudio,
      followLocalTracks: this.deps.followLocalTracks,
      later: this.later,
    });
  }

  private beginCall(direction: CallDirection): Call {
    this.cancelIdle();
    this.current?.stopMediaWatch();
    this.deps.store.update({ callEndReason: null, isHeldByFarEnd: false });
    const call = new Call(direction);
    this.current = call;
    return call;
  }

  private isCurrent(call: Call): boolean {
    return call === this.current;
  }

  private callInProgress(): boolean {
    const state = this.deps.store.state.callState;
    return state !== 'Idle' && state !== 'Ended';
  }

  /** "Ended" now, "Idle" 1200 ms after the first end of this call. */
  private endCall(call: Call): void {
    if (!this.isCurrent(call)) return;
    call.stopMediaWatch();
    moveCallState(this.deps.store, 'end');
    this.scheduleIdle(call);
  }

  /**
   * Ends the call as if the far end had hung up: one history entry, "Ended" with the reason, and a
   * best-effort BYE (or CANCEL, or decline) that also lets the media go.
   */
  private endForFault(call: Call, reason: CallEndReason | null): void {
    if (!this.isCurrent(call) || !this.callInProgress()) return;
    console.warn(`SIP Context: The call is over: ${reason ?? 'the far end closed its media'}`);
    this.deps.store.update({ callEndReason: reason });
    this.recordCallHistory();
    this.endCall(call);
    if (call.session) releaseSession(call.session);
  }

  /** Follows an answered call's media and the far end's holds. */
  private watch(call: Call, session: Session): void {
    call.stopMediaWatch();
    call.stopMediaWatch = watchCall(session, {
      store: this.deps.store,
      isCurrent: () => this.isCurrent(call),
      onLost: () => this.endForFault(call, 'connection lost'),
      onClosedByFarEnd: () => this.endForFault(call, null),
      later: this.later,
    });
  }

  /** A call put aside by another: its end leaves its own history entry. */
  private followAside(call: Call, state: SessionState): void {
    if (state !== SessionState.Terminated || !call.aside || call.historyRecorded) return;
    call.historyRecorded = true;
    addHistoryEntry(this.deps.store, call.aside);
    this.deps.store.update((current) => ({
      otherCalls: current.otherCalls.filter((other) => other.id !== call.id),
    }));
  }

  /** "Idle" with every value the call left behind cleared, in one write. */
  private scheduleIdle(call: Call): void {
    if (this.idleTimer !== undefined) return;
    this.idleTimer = setTimeout(() => {
      this.idleTimer = undefined;
      if (!this.isCurrent(call)) return;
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

  private rejectAsBusy(invitation: Invitation, number: string, name: string): void {
    console.log(`SIP Context: Call in progress, answering ${number} with 486 Busy Here`);
    attempt(() => invitation.reject({ statusCode: 486 })).catch((error: unknown) =>
      console.error('SIP Context: Failed to reject busy call:', error),
    );
    addHistoryEntry(this.deps.store, { number, name, type: 'missed', duration: 0, notes: '' });
  }

  /** A number without digits (an anonymous caller) matches no contact. */
  private contactName = (number: string): string => {
    if (!normalizeNumber(number)) return '';
    return findContactByNumber(this.deps.store.state.contacts, number)?.name ?? '';
  };

  private later = (ms: number, run: () => void): void => {
    const timer = setTimeout(() => {
      this.pendingTimers.delete(timer);
      run();
    }, ms);
    this.pendingTimers.add(timer);
  };
}
