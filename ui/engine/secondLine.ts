import {
  SessionState,
  UserAgent,
  type Invitation,
  type Referral,
  type Session,
  type URI,
} from 'sip.js';
import { attempt } from './attempt';
import { Call } from './call';
import { listedDuration } from './callAside';
import { setMicrophone } from './callControls';
import { currentCallEntry } from './callHistory';
import { AUDIO_OPTIONS } from './callMedia';
import { moveCallState, type CallEvent } from './callStates';
import { CallControl } from './calls';
import { hearFarEnd, hearSession } from './remoteAudio';
import { endSession } from './sessionEnd';
import { holdRefusedNotice, signalHold } from './signalledHold';
import { CLEARED_CALL_FIELDS } from './store';
import { TRANSFERRED, TRANSFERRING, replacingTarget, sendRefer, transferFailure } from './transfer';

// A second line on the call engine: another call placed while the first waits aside on hold,
// swapping between them, and passing calls on (REFER), ours to others and others' to us.

const AUDIO_ONLY = { sessionDescriptionHandlerOptions: AUDIO_OPTIONS };

export class SecondLine extends CallControl {
  /** "Call" of the dial sheet: the answered call goes aside on hold and `number` is called. */
  addCall = (number: string): void => {
    if (!number) return;
    if (!this.callInProgress()) return this.makeCall(number);
    if (!this.answered()) {
      console.warn('SIP Context: Only an answered call can be put aside for another.');
      return;
    }
    if (!this.putCurrentCallAside(() => this.makeCall(number))) {
      console.warn('SIP Context: The call could not be put aside.');
    }
  };

  /**
   * Takes the call `id` back from aside. An answered current call changes places with it (swap);
   * with no call in progress it is simply resumed.
   */
  resumeCall = (id: string): void => {
    const call = this.asideCalls.get(id);
    if (!call) return;
    if (this.answered()) {
      this.putCurrentCallAside(() => this.bringBack(call));
      return;
    }
    if (this.callInProgress()) {
      console.warn('SIP Context: Finish the call in progress before resuming another.');
      return;
    }
    this.bringBack(call);
  };

  /** Blind transfer: asks the far end of the current call to call `number` instead of us. */
  transferCall = (number: string): void => {
    const call = this.current;
    const dialled = number.replace(/[^0-9*#+]/g, '');
    const target = UserAgent.makeURI(
      `sip:${dialled.replaceAll('#', '%23')}@${this.deps.store.state.sipConfig.domain}`,
    );
    if (!call?.session || !dialled || !target || !this.answered()) return;
    this.passOn(call, call.session, target, () => {
      call.transferredTo = dialled;
    });
  };

  /**
   * Attended transfer: the call put aside is connected to the current one (REFER with Replaces)
   * and we drop out of both.
   */
  transferToCurrentCall = (id: string): void => {
    const held = this.asideCalls.get(id);
    const current = this.current;
    const aor = current?.session?.remoteIdentity.uri;
    if (!held?.session || !current?.session || !aor || !this.answered()) return;
    const heldSession = held.session;
    const currentNumber = this.deps.store.state.callerNumber;
    // The far end's call replaces ours, which may end before the far end reports it connected.
    current.transferredTo = held.aside?.number;
    this.passOn(current, heldSession, replacingTarget(aor, current.session), () => {
      if (held.aside) held.aside.transferredTo = currentNumber;
      endSession(heldSession);
    });
  };

  /**
   * An INVITE with Replaces that names one of our answered calls takes its place at once, unless it
   * asks for an early dialog only ("early-only": a pickup that came too late), which RFC 3891
   * answers with 486. Our call still ringing out (picked up at the far end's colleague) is taken
   * over by the base; the library answers one that names none of our dialogs with 481.
   */
  protected override receiveCall(invitation: Invitation): void {
    const replaced = invitation.replacee && this.callOf(invitation.replacee);
    const ringingOut =
      replaced && this.isCurrent(replaced) && this.deps.store.state.callState === 'Calling';
    if (!replaced || ringingOut) super.receiveCall(invitation);
    else if (asksForEarlyDialog(invitation)) this.refuseLatePickup(invitation);
    else this.replaceCall(replaced, invitation);
  }

  private refuseLatePickup(invitation: Invitation): void {
    console.log('SIP Context: An early-only Replaces names an answered call; answering 486.');
    attempt(() => invitation.reject({ statusCode: 486 })).catch((error: unknown) =>
      console.error('SIP Context: Failed to refuse the late pickup:', error),
    );
  }

  /** Follows the far end's REFER of the current call: a call to the target replaces ours. */
  protected override followOutgoing(call: Call, session: Session): void {
    super.followOutgoing(call, session);
    this.followReferrals(call, session);
  }

  protected override followIncoming(call: Call, invitation: Invitation): void {
    super.followIncoming(call, invitation);
    this.followReferrals(call, invitation);
  }

  private followReferrals(call: Call, session: Session): void {
    session.delegate = {
      ...session.delegate,
      onRefer: (referral) => this.followReferral(call, session, referral),
    };
  }

  /**
   * Our call waits aside, unlisted, while the far end's target is called. Answered, the old call
   * ends with its entry naming the target; turned away, the old call comes back.
   */
  private followReferral(call: Call, session: Session, referral: Referral): void {
    const entry = currentCallEntry(this.deps.store, call.direction, this.contactName);
    if (!this.isCurrent(call) || !entry) {
      void referral.reject();
      return;
    }
    void referral.accept();
    const number = referral.referTo.uri.user ?? '';
    console.log(`SIP Context: The far end transfers the call to ${number}`);
    call.stopMediaWatch();
    call.aside = { ...entry, transferredTo: number };
    const next = this.beginCall('outgoing');
    // A fresh options object: the library writes this referral's headers into it.
    const inviter = referral.makeInviter({ sessionDescriptionHandlerOptions: AUDIO_OPTIONS });
    moveCallState(this.deps.store, 'end');
    moveCallState(this.deps.store, 'dial', {
      ...CLEARED_CALL_FIELDS,
      callerNumber: number,
      callerName: this.contactName(number) || 'Unknown Contact',
    });
    this.followOutgoing(next, inviter);
    // After the new call's own end was followed, so that the old one takes over from "Ended".
    let answered = false;
    inviter.stateChange.addListener((state) => {
      if (state === SessionState.Established) {
        answered = true;
        endSession(session);
      }
      if (state === SessionState.Terminated && !answered && !this.callInProgress()) {
        this.makeCurrent(call);
      }
    });
    attempt(() => inviter.invite()).catch((error: unknown) => {
      console.error('SIP Context: The transferred call could not be placed:', error);
      if (this.isCurrent(next)) this.endCall(next);
    });
  }

  /**
   * Sends `session` on to `target`. Once the far end reports it connected, `connected` notes where
   * the calls went and the current `call` is over; a failure is shown and the call goes on.
   */
  private passOn(call: Call, session: Session, target: URI, connected: () => void): void {
    const { store } = this.deps;
    store.update({ transferNote: TRANSFERRING });
    sendRefer(session, target, {
      onOutcome: (status) => {
        if (status >= 300) {
          call.transferredTo = undefined;
          if (this.isCurrent(call)) store.update({ transferNote: transferFailure(status) });
          return;
        }
        connected();
        if (this.isCurrent(call)) {
          store.update({ transferNote: TRANSFERRED });
          this.hangupCall();
        }
      },
    });
  }

  /** The new session takes over `replaced` without ringing: answered at once, the old one ends. */
  private replaceCall(replaced: Call, invitation: Invitation): void {
    console.log('SIP Context: An INVITE with Replaces takes over our call');
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    if (this.isCurrent(replaced)) this.recordCallHistory();
    const call = new Call('incoming');
    call.session = invitation;
    this.current?.stopMediaWatch();
    this.current = call;
    const fields = {
      ...CLEARED_CALL_FIELDS,
      callerNumber: number,
      callerName: this.contactName(number) || 'Incoming Caller',
    };
    if (!moveCallState(this.deps.store, 'replace', fields)) {
      moveCallState(this.deps.store, 'resume', fields);
    }
    this.followIncoming(call, invitation);
    attempt(() => invitation.accept(AUDIO_ONLY)).catch((error: unknown) => {
      console.error('SIP Context: The replacing call could not be answered:', error);
      this.endCall(call);
    });
  }

  /**
   * Resumes `call` from aside; once its far end took the resume, `taken` runs, by default making it
   * the current call. False when it has no answered session to resume.
   */
  protected bringBack(
    call: Call,
    taken = () => {
      if (!this.callInProgress()) this.makeCurrent(call);
    },
  ): boolean {
    const { store } = this.deps;
    const sent = signalHold(call, false, {
      isCurrent: () => this.asideCalls.get(call.id) === call,
      later: this.later,
      onTaken: taken,
      onDialogGone: () => {
        if (call.session) endSession(call.session);
      },
      onRefused: () => store.update({ alertMessage: holdRefusedNotice(false) }),
    });
    if (!sent) console.warn('SIP Context: The call put aside has no answered session.');
    return sent;
  }

  /** `call`, waiting aside, becomes the current call again, heard and talked to. */
  protected makeCurrent(call: Call, event: CallEvent = 'resume'): void {
    const { store } = this.deps;
    const entry = call.aside;
    if (!entry || call.session?.state !== SessionState.Established) return;
    const duration = listedDuration(store, call);
    this.asideCalls.delete(call.id);
    call.aside = undefined;
    this.cancelIdle();
    this.current?.stopMediaWatch();
    this.current = call;
    moveCallState(store, event, {
      ...CLEARED_CALL_FIELDS,
      callerName: entry.name,
      callerNumber: entry.number,
      callDuration: duration,
      callNotes: entry.notes,
      otherCalls: store.state.otherCalls.filter((other) => other.id !== call.id),
    });
    setMicrophone(call.session, true);
    const audio = this.deps.remoteAudio();
    hearFarEnd(audio, true);
    hearSession(audio, call.session);
    this.watch(call, call.session);
  }

  private callOf(session: Session): Call | undefined {
    if (this.current?.session === session) return this.current;
    return [...this.asideCalls.values()].find((call) => call.session === session);
  }

  protected answered(): boolean {
    const state = this.deps.store.state.callState;
    return state === 'Active' || state === 'Held';
  }
}

const asksForEarlyDialog = (invitation: Invitation) =>
  /;\s*early-only\b/i.test(invitation.request.getHeader('Replaces') ?? '');
