import { Invitation, SessionState, type Session } from 'sip.js';
import { attempt } from './attempt';
import type { Call } from './call';
import { listAside } from './callAside';
import { addHistoryEntry, currentCallEntry } from './callHistory';
import { setMicrophone } from './callControls';
import { CallLifecycle } from './callLifecycle';
import { AUDIO_OPTIONS } from './callMedia';
import { moveCallState } from './callStates';
import { refreshDialog } from './dialogRefresh';
import { turnAwayForDoNotDisturb } from './doNotDisturb';
import { narrowOfferToEventClocks } from './eventCodecs';
import { inviteNumber } from './outgoingCall';
import { hearFarEnd } from './remoteAudio';
import { endSession } from './sessionEnd';
import { HOLD_PENDING_NOTICE, holdRefusedNotice, signalHold } from './signalledHold';
import { bringWindowToFront } from './windowRaise';

// The actions on calls: placing, receiving, answering, holding and ending them, on the lifecycle
// of `CallLifecycle`.

export const NOT_CONNECTED_ALERT =
  'SIP VoIP Connection Required: Please connect your extension before placing calls.';
export const MOCK_ANSWER_MS = 2000;
export { MEDIA_GRACE_MS } from './callWatch';
export { ENDED_SHOWN_MS, type CallDependencies, type CallDeps } from './callLifecycle';
/** How long an outgoing call may go without a final answer: longer than phones ring (60 s). */
export const ANSWER_LIMIT_MS = 90_000;

const AUDIO_ONLY = { sessionDescriptionHandlerOptions: AUDIO_OPTIONS };

const SIMULATED_CALLER = { number: '101', name: 'TalveraPBX Support (Simulated)' };

export class CallControl extends CallLifecycle {
  /** Calls `number`; `extraHeaders` are whole header lines for the INVITE (a pickup's Replaces). */
  makeCall = (number: string, extraHeaders?: readonly string[]): void => {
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
    if (!call) return;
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
          call.answered = true;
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
      // invite() opens the peer connection and asks for the microphone at once; "Calling" is
      // published after that, so the ringback and the screens that follow it do not delay the call.
      const { invited } = inviteNumber(
        userAgent,
        store.state.sipConfig.domain,
        dialled,
        (session) => this.followOutgoing(call, session),
        (reason) => {
          if (this.isCurrent(call)) store.update({ callEndReason: reason });
        },
        extraHeaders,
      );
      call.outgoingSent = invited.then(
        () => true,
        () => false,
      );
      moveCallState(store, 'dial', calling);
      call.limitAnswerWait(
        this.later(ANSWER_LIMIT_MS, () => {
          if (this.isCurrent(call) && store.state.callState === 'Calling') {
            this.endForFault(call, 'unavailable');
          }
        }),
      );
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

  /** Follows the outgoing session's states and plays its far end. */
  protected followOutgoing(call: Call, session: Session): void {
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
  }

  /** The user agent's `onInvite` delegate. */
  onInvite = (invitation: Invitation): void => this.receiveCall(invitation);

  /**
   * A new incoming call. Do Not Disturb turns it away, whatever else goes on; a call already in
   * progress turns it away as busy.
   */
  protected receiveCall(invitation: Invitation): void {
    console.log('Incoming call received');
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    const name = this.contactName(number) || 'Incoming Caller';
    if (invitation.replacee) {
      this.takeOverReplaced(invitation, { callerNumber: number, callerName: name });
      return;
    }
    if (this.deps.doNotDisturb?.()) {
      turnAwayForDoNotDisturb(invitation, this.deps.store, { number, name });
      return;
    }
    const call = this.freeForCaller() ? this.beginCall('incoming') : undefined;
    if (!call) {
      this.rejectAsBusy(invitation, number, name);
      return;
    }
    call.session = invitation;
    moveCallState(this.deps.store, 'incoming', { callerNumber: number, callerName: name });
    this.followIncoming(call, invitation);
  }

  /** Whether a new caller may ring: no call is in progress and none waits for its turn. */
  protected freeForCaller(): boolean {
    return !this.callInProgress();
  }

  /** Follows the incoming session's states and plays its far end. */
  protected followIncoming(call: Call, invitation: Invitation): void {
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
  }

  /**
   * Someone picked up our ringing outgoing call at another phone (an INVITE with Replaces): that
   * INVITE is answered at once and becomes the call, and the ringing one is cancelled. The library
   * only finds a dialog of ours for it; anything but our current ringing call is refused.
   */
  protected takeOverReplaced(
    invitation: Invitation,
    party: { callerNumber: string; callerName: string },
  ): void {
    const { store } = this.deps;
    const replaced = this.current;
    if (
      !replaced?.session ||
      replaced.session !== invitation.replacee ||
      store.state.callState !== 'Calling'
    ) {
      attempt(() => invitation.reject({ statusCode: 481 })).catch((error: unknown) =>
        console.error('SIP Context: Failed to refuse a call replacing another:', error),
      );
      return;
    }
    console.log(`SIP Context: The call was picked up by ${party.callerNumber}.`);
    // The library would send the replaced call a BYE once this one is answered, which a call still
    // ringing cannot take; it is cancelled below instead.
    invitation._replacee = undefined;
    const call = this.beginCall('outgoing', replaced);
    if (!call) return;
    replaced.stopAnswerLimit();
    invitation.sessionDescriptionHandlerModifiers = [narrowOfferToEventClocks];
    invitation.sessionDescriptionHandlerModifiersReInvite = [narrowOfferToEventClocks];
    store.update(party);
    this.followOutgoing(call, invitation);
    attempt(() => invitation.accept(AUDIO_ONLY)).catch((error: unknown) => {
      console.error('SIP Context: Failed to answer the call that picked ours up:', error);
      this.endCall(call);
    });
    endSession(replaced.session);
  }

  answerCall = (): void => {
    const { store } = this.deps;
    if (this.deps.mockMode()) {
      if (store.state.callState !== 'Incoming' || !this.current) return;
      this.current.answered = true;
      moveCallState(store, 'accept');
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

  // What a hang-up sets off (a call coming back once this one ended) is published as one change.
  hangupCall = (): void => this.deps.store.batch(() => this.hangUp());

  protected hangUp(): void {
    const call = this.current;
    call?.stopMediaWatch();
    this.recordCallHistory();
    moveCallState(this.deps.store, 'end');
    const session = call?.session;
    if (call) call.session = undefined;
    if (session) endSession(session);
    if (call) this.scheduleIdle(call);
  }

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
    if (!this.beginCall('incoming')) return;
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
   * Puts the current answered call aside for another (a second line): it is held by signalling,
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
   * What lists the current answered call aside, once it is held, and runs `then` (the next call
   * placed, answered or resumed) in the same published change; none without an answered call.
   */
  protected asideMove(then: () => void): (() => void) | undefined {
    const call = this.current;
    const entry = call && currentCallEntry(this.deps.store, call, this.contactName);
    if (!call || !entry) return undefined;
    return () =>
      this.deps.store.batch(() => {
        if (!this.isCurrent(call)) return;
        this.focusOn(undefined);
        setMicrophone(call.session, false);
        this.asideCalls.set(call.id, call);
        listAside(this.deps.store, call, entry);
        // Its media is still followed while it waits aside.
        if (call.session) this.watch(call, call.session);
        then();
      });
  }

  /** Raises the desktop window for a ringing call. */
  bringWindowToFront = (): Promise<void> => bringWindowToFront(this.later);

  protected rejectAsBusy(invitation: Invitation, number: string, name: string): void {
    console.log(`SIP Context: Call in progress, answering ${number} with 486 Busy Here`);
    attempt(() => invitation.reject({ statusCode: 486 })).catch((error: unknown) =>
      console.error('SIP Context: Failed to reject busy call:', error),
    );
    addHistoryEntry(this.deps.store, { number, name, type: 'missed', duration: 0, notes: '' });
  }
}
