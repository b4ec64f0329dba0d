import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createCallLines } from './callLines';
import { callDeps, makeStore } from './callFakes';
import { watchMissedCalls } from './missedCallNotices';

// The notices follow the real call flow of the call module: a simulated caller rings, then the
// call ends unanswered (declined or given up) or answered.

function setup(options: { inSight: boolean }) {
  const store = makeStore();
  const calls = createCallLines(
    callDeps(store, { userAgent: () => undefined, mockMode: () => true }),
  );
  const sight = { now: options.inSight };
  const input = new Set<() => void>();
  const notices: string[] = [];
  const stop = watchMissedCalls({
    store,
    inSight: () => sight.now,
    onUserInput: (listener) => {
      input.add(listener);
      return () => input.delete(listener);
    },
    notify: (caller) => notices.push(caller),
  });
  const userPresses = () => input.forEach((listener) => listener());
  return { store, calls, sight, notices, userPresses, stop, input };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => undefined);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('missed-call notices', () => {
  it.each([
    {
      case: 'hidden at the ring, raised and left alone',
      atRing: false,
      atEnd: true,
      press: false,
      notices: ['101'],
    },
    { case: 'hidden throughout', atRing: false, atEnd: false, press: false, notices: ['101'] },
    {
      case: 'in sight at the ring, left before the end',
      atRing: true,
      atEnd: false,
      press: false,
      notices: ['101'],
    },
    { case: 'in sight and unanswered', atRing: true, atEnd: true, press: false, notices: [] },
    {
      case: 'hidden at the ring, declined by the user',
      atRing: false,
      atEnd: true,
      press: true,
      notices: [],
    },
  ])('$case: $notices', ({ atRing, atEnd, press, notices: expected }) => {
    const phone = setup({ inSight: atRing });
    phone.calls.simulateIncomingCall();
    phone.sight.now = atEnd;
    if (press) phone.userPresses();
    phone.calls.hangupCall();
    expect(phone.store.state.history[0]).toMatchObject({ type: 'missed', number: '101' });
    vi.runAllTimers();
    expect(phone.notices).toEqual(expected);
  });

  it('names a known caller by the contact, and is silent for answered calls', () => {
    const phone = setup({ inSight: false });
    phone.store.update((state) => ({
      contacts: [...state.contacts, { id: '9', name: 'Support Desk', number: '101' }],
    }));
    phone.calls.simulateIncomingCall();
    phone.calls.hangupCall();
    vi.runAllTimers();

    phone.calls.simulateIncomingCall();
    phone.calls.answerCall();
    vi.advanceTimersByTime(3000);
    phone.calls.hangupCall();
    vi.runAllTimers();
    expect(phone.store.state.history.map((entry) => entry.type)).toEqual(['incoming', 'missed']);
    expect(phone.notices).toEqual(['Support Desk']);
  });

  it('is silent for a call Do Not Disturb turned away', () => {
    const phone = setup({ inSight: false });
    phone.store.update({
      history: [
        {
          id: 'h-9',
          name: 'Desk',
          number: '2002',
          type: 'missed',
          timestamp: '',
          doNotDisturb: true,
        },
      ],
    });
    expect(phone.notices).toEqual([]);
  });

  it('a user press between calls does not count for the next one; stop ends it all', () => {
    const phone = setup({ inSight: false });
    phone.userPresses();
    phone.calls.simulateIncomingCall();
    phone.calls.hangupCall();
    vi.runAllTimers();
    expect(phone.notices).toEqual(['101']);

    phone.stop();
    expect(phone.input.size).toBe(0);
    phone.calls.simulateIncomingCall();
    phone.calls.hangupCall();
    vi.runAllTimers();
    expect(phone.notices).toEqual(['101']);
  });
});
