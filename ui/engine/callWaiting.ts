import { SessionState, type Invitation } from 'sip.js';
import { attempt } from './attempt';
import { Call } from './call';
import { addHistoryEntry } from './callHistory';
import { moveCallState } from './callStates';
import { hearFarEnd } from './remoteAudio';
import type { CallDeps, CallFeature, CallRegistry } from './callRegistry';
import { CLEARED_CALL_FIELDS } from './store';

// Call waiting: with "Call Waiting" on, a second caller waits beside the answered call, listed in
// `otherCalls` as "Incoming" (the audio cues give it the waiting tone), until it is answered, turned
// away, or gives up. A third caller, and any second one with the setting off, still gets 486. A
// caller still waiting when the call it waited for ends rings as an ordinary incoming call.

/** What the user is told when "Answer" would leave the call being placed with no place to go. */
export const FINISH_DIALLING_NOTICE =
  'The call being placed has not been answered yet, so it cannot be held. "End & Answer" calls it off and answers.';

export class CallWaiting implements CallFeature {
  constructor(
    private readonly calls: CallRegistry,
    /** Answers the ringing focused call as the plain calls do. */
    private readonly answer: () => void,
  ) {}

  private waiting: Call | undefined;

  receive(invitation: Invitation): boolean {
    const waits =
      !invitation.replacee &&
      !this.waiting &&
      !this.deps.doNotDisturb?.() &&
      this.calls.answered() &&
      Boolean(this.deps.callWaiting?.());
    if (waits) this.wait(invitation);
    return waits;
  }

  /**
   * Answers the waiting call `id`: the current call is held aside, or ended first when
   * `endCurrent` is set. A call still being placed cannot be held: only "End & Answer" passes it.
   */
  answerWaitingCall = (id: string, endCurrent: boolean): void => {
    const call = this.waiting;
    if (!call || call.id !== id) return;
    const { store } = this.deps;
    store.batch(() => {
      if (endCurrent && this.calls.callInProgress()) this.calls.hangupCall();
      if (this.calls.answered()) {
        if (!this.calls.putCurrentCallAside(() => this.ring(call, true))) {
          console.warn('SIP Context: The call could not be put aside to answer the waiting one.');
        }
      } else if (this.calls.callInProgress()) {
        store.update({ alertMessage: FINISH_DIALLING_NOTICE });
      } else {
        this.ring(call, true);
      }
    });
  };

  /** Turns the waiting call `id` away as busy. */
  declineWaitingCall = (id: string): void => {
    const invitation = this.waiting?.id === id ? this.waiting.session : undefined;
    if (!invitation) return;
    attempt(() => (invitation as Invitation).reject({ statusCode: 486 })).catch((error: unknown) =>
      console.error('SIP Context: Failed to decline the waiting call:', error),
    );
  };

  /** A caller still waiting as the call it waited for ends rings next; a new one is busy. */
  keepsCallersOut(): boolean {
    return this.waiting !== undefined;
  }

  ringNext(): boolean {
    return this.waiting !== undefined && this.ring(this.waiting, false);
  }

  private wait(invitation: Invitation): void {
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    const name = this.calls.contactName(number) || 'Incoming Caller';
    console.log(`SIP Context: ${number} waits beside the current call`);
    const call = new Call('incoming');
    call.session = invitation;
    call.party = { name, number, duration: 0 };
    if (!this.calls.place(call, 'wait')) return;
    this.waiting = call;
    invitation.stateChange.addListener((state) => {
      if (state !== SessionState.Terminated || this.waiting !== call) return;
      this.waiting = undefined;
      this.calls.place(call, 'end');
      addHistoryEntry(this.deps.store, { number, name, type: 'missed', duration: 0, notes: '' });
    });
  }

  private get deps(): CallDeps {
    return this.calls.deps;
  }

  /**
   * The waiting call becomes the current one, ringing, and is answered at once when `answer` is
   * set; published as one change. False when it can no longer take the focus.
   */
  private ring(call: Call, answer: boolean): boolean {
    const { store } = this.deps;
    const invitation = call.session as Invitation | undefined;
    if (this.waiting !== call || !invitation) return false;
    let rung = false;
    store.batch(() => {
      if (!this.calls.focusOn(call)) return;
      rung = true;
      this.waiting = undefined;
      // The call held aside for this one stopped our hearing of the far end; this one is heard.
      hearFarEnd(this.deps.remoteAudio(), true);
      moveCallState(store, 'incoming', {
        ...CLEARED_CALL_FIELDS,
        callerNumber: call.party.number,
        callerName: call.party.name,
      });
      this.calls.followIncoming(call, invitation);
      if (answer) this.answer();
    });
    return rung;
  }
}
