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
import { setMicrophone } from './callControls';
import { currentCallEntry, markTransferred } from './callHistory';
import { AUDIO_OPTIONS } from './callMedia';
import { moveCallState } from './callStates';
import type { CallDeps, CallFeature, CallRegistry } from './callRegistry';
import { hearFarEnd } from './remoteAudio';
import { asksForEarlyDialog } from './pickup';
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

// A second line beside the plain calls: another call placed while the first waits aside on hold,
// swapping between them, and passing calls on (REFER), ours to others and others' to us.

const AUDIO_ONLY = { sessionDescriptionHandlerOptions: AUDIO_OPTIONS };

export class SecondLine implements CallFeature {
  constructor(
    private readonly calls: CallRegistry,
    /** Places a call as the plain calls do. */
    private readonly placeCall: (number: string) => void,
  ) {}

  private get deps(): CallDeps {
    return this.calls.deps;
  }

  /** "Call" of the dial sheet: the answered call goes aside on hold and `number` is called. */
  addCall = (number: string): void => {
    if (!number) return;
    if (!this.calls.callInProgress()) return this.placeCall(number);
    if (!this.calls.answered()) {
      console.warn('SIP Context: Only an answered call can be put aside for another.');
      return;
    }
    if (!this.calls.putCurrentCallAside(() => this.placeCall(number))) {
      console.warn('SIP Context: The call could not be put aside.');
    }
  };

  /**
   * Takes the call `id` back from aside. An answered current call changes places with it (swap);
   * with no call in progress it is simply resumed.
   */
  resumeCall = (id: string): void => {
    const call = this.calls.asideCall(id);
    if (!call) return;
    if (call.holdPending) {
      this.deps.store.update({ alertMessage: HOLD_PENDING_NOTICE });
      return;
    }
    if (this.calls.answered()) {
      this.swapTo(call);
      return;
    }
    if (this.calls.callInProgress()) {
      console.warn('SIP Context: Finish the call in progress before resuming another.');
      return;
    }
    this.calls.bringBack(call);
  };

  /**
   * Swap: the current call is held, then `call` resumed, and only once its far end took the resume
   * do the two change places, in one change, so the screen never passes through "Idle". A resume
   * that fails leaves both calls aside, held; a current call that ended meanwhile leaves `call` to
   * be resumed on its own.
   */
  private swapTo(call: Call): void {
    const current = this.calls.current;
    const changePlaces = this.calls.asideMove(() => this.calls.makeCurrent(call));
    const leaveBothAside = this.calls.asideMove(() => undefined);
    if (!current || !changePlaces || !leaveBothAside) return;
    const resume = () => {
      this.showHeldMeanwhile(current);
      const sent = signalHold(call, false, {
        isCurrent: () => this.calls.isAside(call),
        later: this.calls.later,
        onTaken: () => {
          if (this.calls.isCurrent(current)) changePlaces();
          else if (!this.calls.callInProgress()) this.calls.makeCurrent(call);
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
    else this.calls.holdBySignal(true, resume);
  }

  /**
   * The call we swap away from is held while the other's resume is on its way: the screen says so
   * and our microphone no longer reaches it.
   */
  private showHeldMeanwhile(call: Call): void {
    const { store } = this.deps;
    if (!this.calls.isCurrent(call) || store.state.callState !== 'Active') return;
    setMicrophone(call.session, false);
    moveCallState(store, 'hold', { isOnHold: true });
  }

  /** Blind transfer: asks the far end of the current call to call `number` instead of us. */
  transferCall = (number: string): void => {
    const call = this.calls.current;
    const dialled = number.replace(/[^0-9*#+]/g, '');
    const target = UserAgent.makeURI(
      `sip:${dialled.replaceAll('#', '%23')}@${this.deps.store.state.sipConfig.domain}`,
    );
    if (!call?.session || !dialled || !target || !this.calls.answered()) return;
    this.passOn(call, call.session, target, () => {
      call.transferredTo = dialled;
    });
  };

  /**
   * Attended transfer: the call put aside is connected to the current one (REFER with Replaces)
   * and we drop out of both.
   */
  transferToCurrentCall = (id: string): void => {
    const held = this.calls.asideCall(id);
    const current = this.calls.current;
    const aor = current?.session?.remoteIdentity.uri;
    if (!held?.session || !current?.session || !aor || !this.calls.answered()) return;
    const heldSession = held.session;
    const heldNumber = held.aside?.number;
    const currentNumber = this.deps.store.state.callerNumber;
    this.passOn(
      current,
      heldSession,
      replacingTarget(aor, current.session),
      () => {
        current.transferredTo = heldNumber;
        if (held.aside) held.aside.transferredTo = currentNumber;
        endSession(heldSession);
      },
      held,
    );
  };

  /**
   * An INVITE with Replaces that names one of our answered calls takes its place at once, unless it
   * asks for an early dialog only ("early-only": a pickup that came too late), which RFC 3891
   * answers with 486. Our call still ringing out (picked up at the far end's colleague) is taken
   * over by the base; the library answers one that names none of our dialogs with 481.
   */
  receive(invitation: Invitation): boolean {
    const replaced = invitation.replacee && this.calls.callOf(invitation.replacee);
    const ringingOut =
      replaced && this.calls.isCurrent(replaced) && this.deps.store.state.callState === 'Calling';
    if (!replaced || ringingOut) return false;
    if (asksForEarlyDialog(invitation)) this.refuseLatePickup(invitation);
    else if (this.calls.isCurrent(replaced)) this.replaceCall(replaced, invitation);
    else this.replaceAside(replaced, invitation);
    return true;
  }

  private refuseLatePickup(invitation: Invitation): void {
    console.log('SIP Context: An early-only Replaces names an answered call; answering 486.');
    attempt(() => invitation.reject({ statusCode: 486 })).catch((error: unknown) =>
      console.error('SIP Context: Failed to refuse the late pickup:', error),
    );
  }

  /** Follows the far end's REFER of each call: a call to the target replaces ours. */
  follow(call: Call, session: Session): void {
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
    const entry = currentCallEntry(store, call, this.calls.contactName);
    const followed =
      this.calls.isCurrent(call) &&
      this.calls.answered() &&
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
      if (state === SessionState.Terminated && !answered && this.calls.isCurrent(next)) {
        store.batch(() => {
          this.calls.recordCallHistory();
          this.calls.endCall(next);
          this.calls.makeCurrent(call);
        });
      }
    });
    store.batch(() => {
      this.calls.leaveForTransfer(call);
      // The old call waits listed beside the new one, held, without our microphone, until the
      // outcome.
      call.aside = entry;
      call.party = { name: entry.name, number: entry.number, duration: entry.duration };
      if (!this.calls.place(call, 'putAside') || !this.calls.focusOn(next, call)) return;
      setMicrophone(session, false);
      this.calls.watch(call, session);
      // A hold of the old call had silenced its far end; the target is heard.
      hearFarEnd(this.deps.remoteAudio(), true);
      moveCallState(store, 'end');
      moveCallState(store, 'dial', {
        ...CLEARED_CALL_FIELDS,
        callerNumber: number,
        callerName: this.calls.contactName(number) || 'Unknown Contact',
        transferNote: passedOnBy(this.calls.contactName(entry.number) || entry.number),
      });
      this.calls.followOutgoing(next, inviter);
    });
    attempt(() => inviter.invite()).catch((error: unknown) => {
      console.error('SIP Context: The transferred call could not be placed:', error);
      if (this.calls.isCurrent(next)) this.calls.endCall(next);
    });
  }

  /**
   * Sends `session` on to `target`. Once the far end reports it connected, `connected` notes where
   * the calls went and the current `call` is over; a failure is shown and the call goes on.
   */
  private passOn(
    call: Call,
    session: Session,
    target: URI,
    connected: () => void,
    alsoPassed?: Call,
  ): void {
    const { store } = this.deps;
    store.update({ transferNote: TRANSFERRING });
    const passed = alsoPassed ? [call, alsoPassed] : [call];
    for (const each of passed) each.transferPending = true;
    sendRefer(session, target, {
      later: this.calls.later,
      onOutcome: (status) => {
        for (const each of passed) each.transferPending = false;
        if (status < 300) connected();
        // The far end may have ended our call before it reported the outcome.
        if (call.entryId && call.transferredTo) {
          markTransferred(store, call.entryId, call.transferredTo);
        }
        if (status >= 300) {
          if (this.calls.isCurrent(call)) store.update({ transferNote: transferFailure(status) });
          return;
        }
        if (this.calls.isCurrent(call)) {
          store.update({ transferNote: TRANSFERRED });
          this.calls.hangupCall();
        }
      },
    });
  }

  /** The new session takes over `replaced` without ringing: answered at once, the old one ends. */
  private replaceCall(replaced: Call, invitation: Invitation): void {
    console.log('SIP Context: An INVITE with Replaces takes over our call');
    const number = invitation.remoteIdentity.uri.user || 'Unknown';
    this.calls.recordCallHistory();
    const call = new Call('incoming');
    call.session = invitation;
    this.calls.focusOn(call, replaced);
    const fields = {
      ...CLEARED_CALL_FIELDS,
      callerNumber: number,
      callerName: this.calls.contactName(number) || 'Incoming Caller',
    };
    if (!moveCallState(this.deps.store, 'replace', fields)) {
      moveCallState(this.deps.store, 'resume', fields);
    }
    // A hold of the replaced call had silenced its far end; the new party is heard.
    hearFarEnd(this.deps.remoteAudio(), true);
    this.calls.followIncoming(call, invitation);
    attempt(() => invitation.accept(AUDIO_ONLY)).catch((error: unknown) => {
      console.error('SIP Context: The replacing call could not be answered:', error);
      this.calls.endCall(call);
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
    const name = this.calls.contactName(number) || 'Incoming Caller';
    const call = new Call('incoming');
    call.session = invitation;
    call.heldBySignal = true;
    call.aside = { number, name, type: 'incoming', duration: 0, notes: '' };
    call.party = { name, number, duration: 0 };
    this.calls.place(call, 'putAside', replaced);
    invitation.stateChange.addListener((state) => {
      if (state === SessionState.Established && !this.calls.isCurrent(call)) {
        setMicrophone(invitation, false);
        // Its media is followed while it waits aside, as any call put aside.
        this.calls.watch(call, invitation);
      }
    });
    this.calls.followIncoming(call, invitation);
    const held = { sessionDescriptionHandlerOptions: { ...AUDIO_OPTIONS, hold: true } };
    attempt(() => invitation.accept(held)).catch((error: unknown) => {
      console.error('SIP Context: The replacing call could not be answered:', error);
      this.calls.followAsideEnd(call, SessionState.Terminated);
    });
  }
}
