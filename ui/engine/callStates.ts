import type { PhoneStore, PhoneState } from './store';
import type { CallState } from './types';

// The call state machine. Every change of `callState` goes through `moveCallState`, which looks the
// event up in one table: an event the current state does not allow is refused, logged, and changes
// nothing, so a late library event or a control pressed at the wrong moment cannot bend a call.

export type CallEvent =
  | 'dial'
  | 'ring'
  | 'answered'
  | 'incoming'
  | 'accept'
  | 'hold'
  | 'unhold'
  | 'aside'
  | 'resume'
  | 'replace'
  | 'partyLeft'
  | 'end'
  | 'settle';

type Transition = { from: readonly CallState[]; to: CallState };

/** Which states each event may leave, and where it leads. */
export const CALL_TRANSITIONS: Readonly<Record<CallEvent, Transition>> = {
  /** `makeCall`: a new outgoing call, also while the last one still shows "Ended". */
  dial: { from: ['Idle', 'Ended'], to: 'Calling' },
  /** The INVITE left and the far end rings. */
  ring: { from: ['Calling'], to: 'Calling' },
  /** The far end answered (or the mock call's 2 s passed). */
  answered: { from: ['Calling'], to: 'Active' },
  /** An INVITE came in, or a simulated one. */
  incoming: { from: ['Idle', 'Ended'], to: 'Incoming' },
  /** `answerCall`. */
  accept: { from: ['Incoming'], to: 'Active' },
  hold: { from: ['Active'], to: 'Held' },
  unhold: { from: ['Held'], to: 'Active' },
  /** The answered call was put aside for another; the phone is free for the next. */
  aside: { from: ['Active', 'Held'], to: 'Idle' },
  /** A call put aside was taken back while the phone had no other call in progress. */
  resume: { from: ['Idle', 'Ended'], to: 'Active' },
  /** An INVITE with Replaces took over the answered call: the new one is talked on at once. */
  replace: { from: ['Active', 'Held'], to: 'Active' },
  /** The current party of a three-way call hung up: the other one goes on as the call. */
  partyLeft: { from: ['Active'], to: 'Active' },
  /** Hung up, refused, failed or ended by the far end; several paths may end the same call. */
  end: { from: ['Calling', 'Incoming', 'Active', 'Held', 'Ended'], to: 'Ended' },
  /** The "Ended" screen has been shown long enough. */
  settle: { from: ['Ended'], to: 'Idle' },
};

/** The state `event` leads to from `from`, or undefined when the table refuses it. */
export function nextCallState(from: CallState, event: CallEvent): CallState | undefined {
  const transition = CALL_TRANSITIONS[event];
  return transition.from.includes(from) ? transition.to : undefined;
}

/**
 * Moves the published call state by `event`, writing `with` in the same update. A refused event
 * is logged and writes nothing; returns whether the move was made.
 */
export function moveCallState(
  store: PhoneStore,
  event: CallEvent,
  alongside: Partial<PhoneState> = {},
): boolean {
  const from = store.state.callState;
  const to = nextCallState(from, event);
  if (!to) {
    console.warn(`SIP Context: Call event "${event}" refused in state "${from}"`);
    return false;
  }
  store.update({ ...alongside, callState: to });
  return true;
}
