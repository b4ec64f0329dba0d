import { Invitation } from 'sip.js';
import { attempt } from './attempt';
import { addHistoryEntry } from './callHistory';
import { AUDIO_OPTIONS } from './callMedia';
import type { CallDeps, CallFeature, CallRegistry } from './callRegistry';
import { moveCallState } from './callStates';
import { refreshDialog } from './dialogRefresh';
import { turnAwayForDoNotDisturb } from './doNotDisturb';
import { narrowOfferToEventClocks } from './eventCodecs';
import { inviteNumber } from './outgoingCall';
import { endSession } from './sessionEnd';
import { bringWindowToFront } from './windowRaise';

// Plain calls on the registry: placing, receiving and answering one, and what a drop of the
// connection to the PBX does to it. Receiving comes last among the features: an INVITE no other
// feature took rings here, or is turned away.

export const NOT_CONNECTED_ALERT =
  'SIP VoIP Connection Required: Please connect your extension before placing calls.';
export const MOCK_ANSWER_MS = 2000;
export { MEDIA_GRACE_MS } from './callWatch';
export { ENDED_SHOWN_MS, type CallDependencies, type CallDeps } from './callRegistry';
/** How long an outgoing call may go without a final answer: longer than phones ring (60 s). */
export const ANSWER_LIMIT_MS = 90_000;

const AUDIO_ONLY = { sessionDescriptionHandlerOptions: AUDIO_OPTIONS };

const SIMULATED_CALLER = { number: '101', name: 'TalveraPBX Support (Simulated)' };

export class BasicCalls implements CallFeature {
  constructor(private readonly calls: CallRegistry) {}

  private get deps(): CallDeps {
    return this.calls.deps;
  }

  /** Calls `number`; `extraHeaders` are whole header lines for the INVITE (a pickup's Replaces). */
  makeCall = (number: string, extraHeaders?: readonly string[]): void => {
    if (!number) return;
    const { store } = this.deps;
    if (store.state.registrationState !== 'Registered') {
      store.update({ alertMessage: NOT_CONNECTED_ALERT });
      return;
    }
    if (this.calls.callInProgress()) {
      console.warn('SIP Context: A call is in progress; hang it up before placing another.');
      return;
    }
    const call = this.calls.beginCall('outgoing');
    if (!call) return;
    const dialled = number.replace(/[^0-9*#+]/g, '');
    const calling = {
      callerNumber: dialled,
      callerName: this.calls.contactName(dialled) || 'Unknown Contact',
    };

    if (this.deps.mockMode()) {
      call.outgoingSent = Promise.resolve(true);
      moveCallState(store, 'dial', calling);
      this.calls.later(MOCK_ANSWER_MS, () => {
        if (this.calls.isCurrent(call) && store.state.callState === 'Calling') {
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
      this.calls.endCall(call);
      return;
    }
    try {
      // invite() opens the peer connection and asks for the microphone at once; "Calling" is
      // published after that, so the ringback and the screens that follow it do not delay the call.
      const { invited } = inviteNumber(
        userAgent,
        store.state.sipConfig.domain,
        dialled,
        (session) => this.calls.followOutgoing(call, session),
        (reason) => {
          if (this.calls.isCurrent(call)) store.update({ callEndReason: reason });
        },
        extraHeaders,
      );
      call.outgoingSent = invited.then(
        () => true,
        () => false,
      );
      moveCallState(store, 'dial', calling);
      call.limitAnswerWait(
        this.calls.later(ANSWER_LIMIT_MS, () => {
          if (this.calls.isCurrent(call) && store.state.callState === 'Calling') {
            this.calls.endForFault(call, 'unavailable');
          }
        }),
      );
      invited.catch((error: unknown) => {
        console.error('SIP Context: inviter.invite() failed asynchronously:', error);
        if (!this.calls.isCurrent(call)) return;
        this.calls.recordCallHistory();
        this.calls.endCall(call);
      });
    } catch (error) {
      moveCallState(store, 'dial', calling);
      console.error('SIP JS call error:', error);
      this.calls.endCall(call);
    }
  };

  /**
   * A new incoming call. Do Not Disturb turns it away, whatever else goes on; a call already in
   * progress turns it away as busy.
   */
  receive(invitation: Invitation): boolean {
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    const name = this.calls.contactName(number) || 'Incoming Caller';
    if (invitation.replacee) {
      this.takeOverReplaced(invitation, { callerNumber: number, callerName: name });
    } else if (this.deps.doNotDisturb?.()) {
      turnAwayForDoNotDisturb(invitation, this.deps.store, { number, name });
    } else {
      const call = this.calls.freeForCaller() ? this.calls.beginCall('incoming') : undefined;
      if (!call) {
        this.rejectAsBusy(invitation, number, name);
        return true;
      }
      call.session = invitation;
      moveCallState(this.deps.store, 'incoming', { callerNumber: number, callerName: name });
      this.calls.followIncoming(call, invitation);
    }
    return true;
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
    const replaced = this.calls.current;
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
    const call = this.calls.beginCall('outgoing', replaced);
    if (!call) return;
    replaced.stopAnswerLimit();
    invitation.sessionDescriptionHandlerModifiers = [narrowOfferToEventClocks];
    invitation.sessionDescriptionHandlerModifiersReInvite = [narrowOfferToEventClocks];
    store.update(party);
    this.calls.followOutgoing(call, invitation);
    attempt(() => invitation.accept(AUDIO_ONLY)).catch((error: unknown) => {
      console.error('SIP Context: Failed to answer the call that picked ours up:', error);
      this.calls.endCall(call);
    });
    endSession(replaced.session);
  }

  answerCall = (): void => {
    const { store } = this.deps;
    if (this.deps.mockMode()) {
      if (store.state.callState !== 'Incoming' || !this.calls.current) return;
      this.calls.current.answered = true;
      moveCallState(store, 'accept');
      return;
    }
    const call = this.calls.current;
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
        this.calls.endCall(call);
      })
      .finally(() => {
        call.isAnswering = false;
      });
  };

  /**
   * The connection to the PBX dropped. A call still ringing cannot be completed or called off
   * through it any more (its answer or CANCEL would travel the lost connection), so it ends; an
   * answered call goes on while its media flow and is refreshed once the phone is back.
   */
  onConnectionLost = (): void => {
    const state = this.deps.store.state.callState;
    const call = this.calls.current;
    if (!call?.session || (state !== 'Calling' && state !== 'Incoming')) return;
    this.calls.endForFault(call, 'connection lost');
  };

  /**
   * The phone is registered again on a new connection. The answered call is refreshed with a
   * re-INVITE, so the far end learns the new contact (and ICE restarts where the media broke).
   */
  onReconnected = (): void => {
    const call = this.calls.current;
    if (!call || !this.calls.callInProgress()) return;
    refreshDialog(call, {
      stillWanted: () => this.calls.isCurrent(call),
      later: this.calls.later,
      onDialogGone: () => this.calls.endForFault(call, 'connection lost'),
    });
  };

  simulateIncomingCall = (): void => {
    console.log('SIP Context: Simulating incoming call for testing');
    if (!this.calls.beginCall('incoming')) return;
    moveCallState(this.deps.store, 'incoming', {
      callerNumber: SIMULATED_CALLER.number,
      callerName: SIMULATED_CALLER.name,
    });
  };

  /** Raises the desktop window for a ringing call. */
  bringWindowToFront = (): Promise<void> => bringWindowToFront(this.calls.later);

  protected rejectAsBusy(invitation: Invitation, number: string, name: string): void {
    console.log(`SIP Context: Call in progress, answering ${number} with 486 Busy Here`);
    attempt(() => invitation.reject({ statusCode: 486 })).catch((error: unknown) =>
      console.error('SIP Context: Failed to reject busy call:', error),
    );
    addHistoryEntry(this.deps.store, { number, name, type: 'missed', duration: 0, notes: '' });
  }
}
