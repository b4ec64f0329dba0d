import type { OtherCall } from './types';

// Where each call of the registry is: the focus (the call the user is on, whose own state is the
// published `callState`), waiting beside it, put aside on hold, merged with it, or over. A call
// moves only by the events of this table; the list beside the focus (`otherCalls`) is read off the
// calls that wait, are aside or merged, never written apart from them.

export type CallPlace = 'new' | 'focus' | 'waiting' | 'aside' | 'merged' | 'over';

export type PlaceEvent = 'focus' | 'wait' | 'putAside' | 'join' | 'end';

const PLACE_MOVES: Readonly<Record<PlaceEvent, { from: readonly CallPlace[]; to: CallPlace }>> = {
  /** Becomes the call the user is on: a new call, a waiting caller rung, a call taken back. */
  focus: { from: ['new', 'waiting', 'aside', 'merged'], to: 'focus' },
  /** A caller waits beside the answered call. */
  wait: { from: ['new'], to: 'waiting' },
  /** Held aside: the focus put aside, a call that replaced one aside, a merge taken down. */
  putAside: { from: ['new', 'focus', 'merged'], to: 'aside' },
  /** Resumed into a merge with the focus. */
  join: { from: ['aside'], to: 'merged' },
  end: { from: ['new', 'focus', 'waiting', 'aside', 'merged'], to: 'over' },
};

/** The place `event` moves a call in `from` to, or undefined when the table refuses it. */
export function nextPlace(from: CallPlace, event: PlaceEvent): CallPlace | undefined {
  const move = PLACE_MOVES[event];
  return move.from.includes(from) ? move.to : undefined;
}

/** Whether a call in `place` is listed beside the focus. */
export const isListed = (place: CallPlace): boolean =>
  place === 'waiting' || place === 'aside' || place === 'merged';

/** What the list shows of a call: who it is with and where it is. */
export interface PlacedCall {
  readonly id: string;
  readonly place: CallPlace;
  readonly party: { name: string; number: string; duration: number };
}

const SHOWN_AS = { waiting: 'Incoming', aside: 'Held', merged: 'Active' } as const;

/**
 * How a listed call shows beside the focus. Its talk time is the one the timer counts on in the
 * list (`shown`), or where it started when it was just listed.
 */
export function listedView(call: PlacedCall, shown: OtherCall | undefined): OtherCall {
  const state = SHOWN_AS[call.place as keyof typeof SHOWN_AS];
  return {
    id: call.id,
    name: call.party.name,
    number: call.party.number,
    state,
    held: state === 'Held',
    duration: shown?.duration ?? call.party.duration,
  };
}
