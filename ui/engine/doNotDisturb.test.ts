import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SessionState, type Invitation } from 'sip.js';
import { AppSettings } from './appSettings';
import { createCallLines } from './callLines';
import { FakeInvitation, callDeps, makeStore } from './callFakes';
import { readHistory } from './storedRecords';

vi.mock('sip.js', async (importOriginal) => {
  const actual = await importOriginal<typeof import('sip.js')>();
  const fakes = await import('./callFakes');
  return { ...actual, Invitation: fakes.FakeInvitation, Inviter: fakes.FakeInviter };
});

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

function phone() {
  const reports: string[] = [];
  const settings = new AppSettings((notice) => reports.push(notice));
  const store = makeStore();
  const calls = createCallLines(callDeps(store, { doNotDisturb: settings.doNotDisturb.isOn }));
  const ring = (user: string) => {
    const invitation = new FakeInvitation(user);
    calls.onInvite(invitation as unknown as Invitation);
    return invitation;
  };
  return { settings, store, ring, reports };
}

describe('Do Not Disturb', () => {
  it('turns callers away with 480 and lists them as missed with its mark, until it is off', () => {
    const { settings, store, ring } = phone();
    settings.doNotDisturb.set(true);
    const turnedAway = ring('2002');
    expect(turnedAway.reject).toHaveBeenCalledWith({ statusCode: 480 });
    expect(store.state.callState).toBe('Idle');
    expect(store.state.history).toEqual([
      expect.objectContaining({ name: 'Desk', number: '2002', type: 'missed', doNotDisturb: true }),
    ]);

    settings.doNotDisturb.set(false);
    const rings = ring('7777');
    expect(rings.reject).not.toHaveBeenCalled();
    expect(store.state.callState).toBe('Incoming');
    rings.moveTo(SessionState.Terminated);
    expect(store.state.history[0]).not.toHaveProperty('doNotDisturb');
  });

  it('is stored, read again at start, and changed on, off or over by name', () => {
    const first = new AppSettings(() => {});
    const seen: boolean[] = [];
    first.doNotDisturb.subscribe(() => seen.push(first.doNotDisturb.isOn()));
    first.doNotDisturb.change('toggle');
    expect(localStorage.getItem('do_not_disturb')).toBe('true');
    expect(new AppSettings(() => {}).doNotDisturb.isOn()).toBe(true);
    first.doNotDisturb.change('on');
    first.doNotDisturb.change('off');
    first.doNotDisturb.change('toggle');
    expect(seen).toEqual([true, false, true]);
  });

  it('stays as it was, with the user told, when it cannot be stored', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { settings, reports, ring } = phone();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(settings.doNotDisturb.set(true)).toBe(false);
    expect(settings.doNotDisturb.isOn()).toBe(false);
    expect(reports).toEqual(['Your settings could not be saved: storage is full.']);
    expect(ring('2002').reject).not.toHaveBeenCalled();
  });

  it('leaves a mark that the stored history keeps, and an unusable one is left out', () => {
    const read = readHistory([
      {
        id: 'h-1',
        name: 'Desk',
        number: '2002',
        type: 'missed',
        timestamp: '10:00',
        doNotDisturb: true,
      },
      {
        id: 'h-2',
        name: 'Desk',
        number: '2002',
        type: 'missed',
        timestamp: '10:01',
        doNotDisturb: 'yes',
      },
      { id: 'h-3', name: 'Desk', number: '2002', type: 'missed', timestamp: '10:02' },
    ])!;
    expect(read.list.map((entry) => entry.doNotDisturb)).toEqual([true, undefined, undefined]);
    expect(read).toMatchObject({ repaired: 1, dropped: 0 });
  });
});
