import { afterEach, describe, expect, it, vi } from 'vitest';
import { makeStore } from './callFakes';
import { CALL_TRANSITIONS, moveCallState, nextCallState, type CallEvent } from './callStates';
import type { CallState } from './types';

const STATES: CallState[] = ['Idle', 'Calling', 'Incoming', 'Active', 'Held', 'Ended'];

/** Every allowed move, written out; every other state/event pair must be refused. */
const ALLOWED: [CallEvent, CallState, CallState][] = [
  ['dial', 'Idle', 'Calling'],
  ['dial', 'Ended', 'Calling'],
  ['ring', 'Calling', 'Calling'],
  ['answered', 'Calling', 'Active'],
  ['incoming', 'Idle', 'Incoming'],
  ['incoming', 'Ended', 'Incoming'],
  ['accept', 'Incoming', 'Active'],
  ['hold', 'Active', 'Held'],
  ['unhold', 'Held', 'Active'],
  ['aside', 'Active', 'Idle'],
  ['aside', 'Held', 'Idle'],
  ['resume', 'Idle', 'Active'],
  ['resume', 'Ended', 'Active'],
  ['replace', 'Active', 'Active'],
  ['replace', 'Held', 'Active'],
  ['partyLeft', 'Active', 'Active'],
  ['end', 'Calling', 'Ended'],
  ['end', 'Incoming', 'Ended'],
  ['end', 'Active', 'Ended'],
  ['end', 'Held', 'Ended'],
  ['end', 'Ended', 'Ended'],
  ['settle', 'Ended', 'Idle'],
];

const allowed = (event: CallEvent, from: CallState) =>
  ALLOWED.find(([e, f]) => e === event && f === from)?.[2];
const EVERY_PAIR = (Object.keys(CALL_TRANSITIONS) as CallEvent[]).flatMap((event) =>
  STATES.map((from) => [event, from, allowed(event, from)] as const),
);

afterEach(() => vi.restoreAllMocks());

describe('the call state table', () => {
  it.each(EVERY_PAIR)('%s from "%s" leads to %s', (event, from, to) => {
    expect(nextCallState(from, event)).toBe(to);
  });

  it.each(EVERY_PAIR.filter(([, , to]) => to === undefined))(
    'refuses %s from "%s": logged, nothing written',
    (event, from) => {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      const store = makeStore({ callState: from, isOnHold: false });
      const writes = vi.fn();
      store.subscribe(writes);
      expect(moveCallState(store, event, { isOnHold: true })).toBe(false);
      expect(store.state).toMatchObject({ callState: from, isOnHold: false });
      expect(writes).not.toHaveBeenCalled();
      expect(warn).toHaveBeenCalledWith(
        `SIP Context: Call event "${event}" refused in state "${from}"`,
      );
    },
  );

  it('writes the fields that go with an allowed move in the same update', () => {
    const store = makeStore({ callState: 'Active' });
    const writes = vi.fn();
    store.subscribe(writes);
    expect(moveCallState(store, 'hold', { isOnHold: true })).toBe(true);
    expect(writes).toHaveBeenCalledTimes(1);
    expect(store.state).toMatchObject({ callState: 'Held', isOnHold: true });
  });
});
