import type { Session } from 'sip.js';
import type { FinishedCall } from './callHistory';
import type { CallPlace } from './callPlaces';

// One call: a SIP session (none for a simulated one) and what the engine keeps about it beside the
// published fields, which describe only the current call.

export type CallDirection = 'incoming' | 'outgoing';

let lastCallId = 0;

export class Call {
  readonly id = `call-${++lastCallId}`;
  /** Where the call is; moved only by the registry's `place`. */
  place: CallPlace = 'new';
  /** Who the call is with, as the list beside the focus shows it, and its talk time when listed. */
  party = { name: '', number: '', duration: 0 };
  session: Session | undefined;
  isAnswering = false;
  /** The far end and we were connected: an incoming call that was is never "missed". */
  answered = false;
  historyRecorded = false;
  /** Whether the outgoing call's INVITE left, once it has or cannot any more. */
  outgoingSent: Promise<boolean> = Promise.resolve(false);
  /** The far end was told by re-INVITE that we hold it. */
  heldBySignal = false;
  /** A hold or unhold re-INVITE is on its way. */
  holdPending = false;
  /** What the published fields said when the call was put aside; its history entry. */
  aside: FinishedCall | undefined;
  /** Where the call was passed on to, once the far end reported it connected. */
  transferredTo: string | undefined;
  /** Our transfer of the call waits for its outcome. */
  transferPending = false;
  /** The id of the call's history entry once written: a transfer's later outcome may mark it. */
  entryId: string | undefined;
  stopMediaWatch: () => void = () => undefined;
  /** Cancels the outgoing call's bound on its wait for an answer, whose timer holds the session. */
  private cancelAnswerLimit: () => void = () => undefined;

  constructor(readonly direction: CallDirection) {}

  limitAnswerWait(cancel: () => void): void {
    this.cancelAnswerLimit = cancel;
  }

  /** Also lets go of the canceller, which shares the timer's hold on the session. */
  stopAnswerLimit(): void {
    this.cancelAnswerLimit();
    this.cancelAnswerLimit = () => undefined;
  }
}
