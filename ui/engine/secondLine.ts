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
import { listCall, unlistCall } from './callList';
import { setMicrophone } from './callControls';
import { currentCallEntry, markTransferred } from './callHistory';
import { AUDIO_OPTIONS } from './callMedia';
import { moveCallState, type CallEvent } from './callStates';
import { CallControl } from './calls';
import { hearFarEnd, hearSession } from './remoteAudio';
import { endSession } from './sessionEnd';
import { HOLD_PENDING_NOTICE, holdRefusedNotice, signalHold } from './signalledHold';
import { CLEARED_CALL_FIELDS } from './store';
import {
  TRANSFERRED,
  TRANSFERRING,
  inOwnDomain,
  passedOnBy,
  refusedTransferNotice,
  replacingTarget,
  sendRefer,
  transferFailure,
} from './transfer';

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
    if (call.holdPending) {
      this.deps.store.update({ alertMessage: HOLD_PENDING_NOTICE });
      return;
    }
    if (this.answered()) {
      this.swapTo(call);
      return;
    }
    if (this.callInProgress()) {
      console.warn('SIP Context: Finish the call in progress before resuming another.');
      return;
    }
    this.bringBack(call);
  };

  /**
   * Swap: the current call is held, then `call` resumed, and only once its far end took the resume
   * do the two change places, in one change, so the screen never passes through "Idle". A resume
   * that fails leaves both calls aside, held; a current call that ended meanwhile leaves `call` to
   * be resumed on its own.
   */
  private swapTo(call: Call): void {
    const current = this.current;
    const changePlaces = this.asideMove(() => this.makeCurrent(call));
    const leaveBothAside = this.asideMove(() => undefined);
    if (!current || !changePlaces || !leaveBothAside) return;
    const resume = () => {
      const sent = signalHold(call, false, {
        isCurrent: () => this.asideCalls.get(call.id) === call,
        later: this.later,
        onTaken: () => {
          if (this.isCurrent(current)) changePlaces();
          else if (!this.callInProgress()) this.makeCurrent(call);
        },
        onDialogGone: () => {
          leaveBothAside();
          if (call.session) endSession(call.session);
        },
        onRefused: () => {
          leaveBothAside();
          this.deps.store.update({ alertMessage: holdRefusedNotice(false) });
        },
      });
      if (!sent) leaveBothAside();
    };
    if (current.heldBySignal) resume();
    else this.holdBySignal(true, resume);
  }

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
    const heldNumber = held.aside?.number;
    const currentNumber = this.deps.store.state.callerNumber;
    this.passOn(current, heldSession, replacingTarget(aor, current.session), () => {
      current.transferredTo = heldNumber;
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
    else if (this.isCurrent(replaced)) this.replaceCall(replaced, invitation);
    else this.replaceAside(replaced, invitation);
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
   * Our call waits aside, listed as held, while the far end's target is called. Answered, the old call
   * ends with its entry naming the target; turned away, the old call comes back. Only the far end
   * of the answered current call may pass it on, and only within our own domain: the target is
   * called with our account, so anywhere else is refused (403) and the call goes on.
   */
  private followReferral(call: Call, session: Session, referral: Referral): void {
    const { store } = this.deps;
    const target = referral.referTo.uri;
    const entry = currentCallEntry(store, call, this.contactName);
    const followed =
      this.isCurrent(call) &&
      this.answered() &&
      session.state === SessionState.Established &&
      inOwnDomain(target, store.state.sipConfig.domain);
    if (!followed || !entry) {
      const shown = `${target.user ?? ''}@${target.host}`;
      console.warn(`SIP Context: Refused the far end's transfer to ${shown}`);
      attempt(() => referral.reject({ statusCode: 403 })).catch((error: unknown) =>
        console.error('SIP Context: Failed to refuse the transfer:', error),
      );
      store.update({ alertMessage: refusedTransferNotice(shown) });
      return;
    }
    void referral.accept();
    const number = target.user ?? '';
    console.log(`SIP Context: The far end transfers the call to ${number}`);
    // A fresh options object: the library writes this referral's headers into it.
    const inviter = referral.makeInviter({ sessionDescriptionHandlerOptions: AUDIO_OPTIONS });
    const next = new Call('outgoing');
    // Ahead of the new call's own following: a target that turns us away hands the focus back to
    // the old call in the same change, so nothing hears of an "Ended" the user never sees.
    let answered = false;
    inviter.stateChange.addListener((state) => {
      if (state === SessionState.Established) {
        answered = true;
        // The far end may have hung up before its target answered us: its entry is written.
        if (call.entryId) markTransferred(store, call.entryId, number);
        else if (call.aside) call.aside.transferredTo = number;
        endSession(session);
      }
      if (state === SessionState.Terminated && !answered && this.isCurrent(next)) {
        store.batch(() => {
          this.recordCallHistory();
          this.endCall(next);
          this.makeCurrent(call);
        });
      }
    });
    store.batch(() => {
      this.leaveForTransfer(call);
      if (!this.focusOn(next, call)) return;
      // The old call waits listed beside the new one, without our microphone, until the outcome.
      setMicrophone(session, false);
      call.aside = entry;
      this.asideCalls.set(call.id, call);
      moveCallState(store, 'end');
      moveCallState(store, 'dial', {
        ...CLEARED_CALL_FIELDS,
        callerNumber: number,
        callerName: this.contactName(number) || 'Unknown Contact',
        transferNote: passedOnBy(this.contactName(entry.number) || entry.number),
      });
      const { name, duration } = entry;
      listCall(store, {
        id: call.id,
        name,
        number: entry.number,
        state: 'Held',
        held: true,
        duration,
      });
      this.followOutgoing(next, inviter);
    });
    attempt(() => inviter.invite()).catch((error: unknown) => {
      console.error('SIP Context: The transferred call could not be placed:', error);
      if (this.isCurrent(next)) this.endCall(next);
    });
  }

  /** The current call is being passed on by its far end: whatever joins it to others ends here. */
  protected leaveForTransfer(_call: Call): void {}

  /**
   * Sends `session` on to `target`. Once the far end reports it connected, `connected` notes where
   * the calls went and the current `call` is over; a failure is shown and the call goes on.
   */
  private passOn(call: Call, session: Session, target: URI, connected: () => void): void {
    const { store } = this.deps;
    store.update({ transferNote: TRANSFERRING });
    call.transferPending = true;
    sendRefer(session, target, {
      later: this.later,
      onOutcome: (status) => {
        call.transferPending = false;
        if (status < 300) connected();
        // The far end may have ended our call before it reported the outcome.
        if (call.entryId && call.transferredTo) {
          markTransferred(store, call.entryId, call.transferredTo);
        }
        if (status >= 300) {
          if (this.isCurrent(call)) store.update({ transferNote: transferFailure(status) });
          return;
        }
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
    this.recordCallHistory();
    const call = new Call('incoming');
    call.session = invitation;
    this.focusOn(call, replaced);
    const fields = {
      ...CLEARED_CALL_FIELDS,
      callerNumber: number,
      callerName: this.contactName(number) || 'Incoming Caller',
    };
    if (!moveCallState(this.deps.store, 'replace', fields)) {
      moveCallState(this.deps.store, 'resume', fields);
    }
    // A hold of the replaced call had silenced its far end; the new party is heard.
    hearFarEnd(this.deps.remoteAudio(), true);
    this.followIncoming(call, invitation);
    attempt(() => invitation.accept(AUDIO_ONLY)).catch((error: unknown) => {
      console.error('SIP Context: The replacing call could not be answered:', error);
      this.endCall(call);
    });
  }

  /**
   * The new session takes the place of `replaced`, a call put aside: answered as held (the answer
   * tells its far end so), listed beside the current call, which goes on undisturbed. The library
   * ends the replaced call once this one is answered; its own entry is written then.
   */
  private replaceAside(replaced: Call, invitation: Invitation): void {
    console.log('SIP Context: An INVITE with Replaces takes over a call put aside');
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    const name = this.contactName(number) || 'Incoming Caller';
    const call = new Call('incoming');
    call.session = invitation;
    call.heldBySignal = true;
    call.aside = { number, name, type: 'incoming', duration: 0, notes: '' };
    this.asideCalls.set(call.id, call);
    const listed = { id: call.id, name, number, state: 'Held' as const, held: true, duration: 0 };
    listCall(this.deps.store, listed, replaced.id);
    invitation.stateChange.addListener((state) => {
      if (state === SessionState.Established && !this.isCurrent(call)) {
        setMicrophone(invitation, false);
      }
    });
    this.followIncoming(call, invitation);
    const held = { sessionDescriptionHandlerOptions: { ...AUDIO_OPTIONS, hold: true } };
    attempt(() => invitation.accept(held)).catch((error: unknown) => {
      console.error('SIP Context: The replacing call could not be answered:', error);
      this.followAsideEnd(call, SessionState.Terminated);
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
  protected makeCurrent(call: Call, event: CallEvent = 'resume', replacing?: Call): void {
    const { store } = this.deps;
    const entry = call.aside;
    if (!entry || call.session?.state !== SessionState.Established) return;
    if (!this.focusOn(call, replacing)) return;
    const duration = listedDuration(store, call);
    this.asideCalls.delete(call.id);
    call.aside = undefined;
    store.batch(() => {
      moveCallState(store, event, {
        ...CLEARED_CALL_FIELDS,
        callerName: entry.name,
        callerNumber: entry.number,
        callDuration: duration,
        callNotes: entry.notes,
      });
      unlistCall(store, call.id);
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

export const asksForEarlyDialog = (invitation: Invitation) =>
  /;\s*early-only\b/i.test(invitation.request.getHeader('Replaces') ?? '');
