import { cleanup, screen } from '@testing-library/react';
import { Profiler, type ReactNode } from 'react';
import { afterEach, expect, it } from 'vitest';
import { renderWithSip } from '../testing/fakeSip';
import { useSipFields, useSipSelector } from './SipContext';
import type { SipApi } from '../engine/types';

const renders = { timer: 0, book: 0, busy: 0 };

function Timer() {
  const { callDuration } = useSipFields('callDuration');
  return <p>timer {callDuration}</p>;
}
function Book() {
  const { contacts, makeCall } = useSipFields('contacts', 'makeCall');
  return (
    <button onClick={() => makeCall(contacts[0]?.number ?? '')}>book {contacts.length}</button>
  );
}
function Busy() {
  const busy = useSipSelector((api) => api.callState !== 'Idle');
  return <p>busy {String(busy)}</p>;
}

/** Counts the commits of each probe's subtree. */
function Counted({ id, children }: { id: keyof typeof renders; children: ReactNode }) {
  return (
    <Profiler id={id} onRender={() => (renders[id] += 1)}>
      {children}
    </Profiler>
  );
}

const probes = (
  <>
    <Counted id="timer">
      <Timer />
    </Counted>
    <Counted id="book">
      <Book />
    </Counted>
    <Counted id="busy">
      <Busy />
    </Counted>
  </>
);

afterEach(() => {
  cleanup();
  Object.assign(renders, { timer: 0, book: 0, busy: 0 });
});

it.each<[string, Partial<SipApi>, Partial<typeof renders>, string]>([
  ['a timer tick', { callDuration: 1 }, { timer: 1 }, 'timer 1'],
  [
    'a new contact list',
    { contacts: [{ id: '1', name: 'A', number: '1' }] },
    { book: 1 },
    'book 1',
  ],
  ['a call that starts', { callState: 'Active' }, { busy: 1 }, 'busy true'],
  ['a field none of them reads', { currentNumber: '12' }, {}, 'busy false'],
])('%s re-renders only the components that read what changed', (_, change, expected, shown) => {
  const view = renderWithSip(probes);
  Object.assign(renders, { timer: 0, book: 0, busy: 0 });
  view.setApi(change);
  expect(renders).toEqual({ timer: 0, book: 0, busy: 0, ...expected });
  expect(screen.getByText(shown)).toBeInTheDocument();
});

it('a derived value that stays the same re-renders nothing', () => {
  const view = renderWithSip(probes, { callState: 'Calling' });
  Object.assign(renders, { timer: 0, book: 0, busy: 0 });
  view.setApi({ callState: 'Active' });
  view.setApi({ callState: 'Held' });
  expect(renders).toEqual({ timer: 0, book: 0, busy: 0 });
});
