import { SessionState, type Web } from 'sip.js';
import type { Call } from './call';
import { AUDIO_OPTIONS } from './callMedia';
import { sendReInvite } from './reInvite';
import type { Later } from './windowRaise';

// Hold told to the far end: a re-INVITE with a=sendonly, and one with a=sendrecv to resume. The
// re-INVITE is tried once more when refused; the caller hears of the hold only once it was taken.

export interface SignalledHoldDeps {
  isCurrent: () => boolean;
  later: Later;
  /** The far end took it: the call is now held (or resumed) on both ends. */
  onTaken: () => void;
  /** The far end no longer knows the dialog. */
  onDialogGone: () => void;
  /** Refused on both tries, or not sent: the call stays as it was. */
  onRefused: () => void;
}

/** What the user is told when a call is asked to move while its hold or resume is on its way. */
export const HOLD_PENDING_NOTICE =
  'The call is still being put on hold or resumed. Try again in a moment.';

/**
 * Sends the hold (or resume) of `call`; false when there is no answered session to send it on, or
 * one is already on its way.
 */
export function signalHold(call: Call, held: boolean, deps: SignalledHoldDeps): boolean {
  const session = call.session;
  if (!session || session.state !== SessionState.Established) return false;
  if (call.holdPending) {
    console.warn('SIP Context: A hold request is still on its way; wait for its answer.');
    return false;
  }
  call.holdPending = true;
  const what = held ? 'hold' : 'resume';
  sendReInvite({
    session,
    options: { ...AUDIO_OPTIONS, hold: held } as Web.SessionDescriptionHandlerOptions,
    stillWanted: () => call.session === session,
    later: deps.later,
    logs: {
      accepted: `SIP Context: The far end took the ${what}.`,
      answered: `SIP Context: The ${what} was answered`,
      notNow: `SIP Context: Could not send the ${what} now:`,
    },
    onAccepted: () => {
      call.holdPending = false;
      call.heldBySignal = held;
      deps.onTaken();
    },
    onDialogGone: () => {
      call.holdPending = false;
      deps.onDialogGone();
    },
    onGivenUp: () => {
      call.holdPending = false;
      if (deps.isCurrent()) deps.onRefused();
    },
  });
  return true;
}

/** What the user is told when the far end would not take a hold or resume. */
export function holdRefusedNotice(held: boolean): string {
  return `The other phone did not take the ${held ? 'hold' : 'resume'}. Try again, or turn off "Signal Hold" in Settings > Calls.`;
}
