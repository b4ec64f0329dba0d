import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { REMIND_AFTER_MS } from './callReminders';
import { MemorySecretStore, STILL_WINDOW } from './engineFakes';
import type { HostBridge, HostEventListener } from './host';
import { PhoneEngine } from './phoneEngine';
import type { CallState } from './types';

// The engine inside the desktop host, driven from outside its window: the ringing call's notice,
// the command line's and the notices' actions, the tray's status, and "Remind Me".

let invoked: { cmd: string; args?: object }[];
let hostListener: HostEventListener | undefined;
let inSight: boolean;
let engine: PhoneEngine;

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('sip_call_history', '[]');
  localStorage.setItem('sip_contacts', '[]');
  vi.useFakeTimers();
  invoked = [];
  inSight = false;
  const bridge: HostBridge = {
    kind: 'desktop',
    core: {
      invoke: async (cmd, args) => {
        invoked.push({ cmd, args });
        return cmd === 'read_sip_password' ? '' : null;
      },
    },
    window: STILL_WINDOW,
    events: {
      listen: (listener) => {
        hostListener = listener;
        return () => (hostListener = undefined);
      },
    },
  };
  window.__TALVERA_HOST__ = bridge;
  vi.spyOn(document, 'hasFocus').mockImplementation(() => inSight);
  for (const level of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  engine = new PhoneEngine({ secrets: new MemorySecretStore() });
  engine.start();
});

afterEach(() => {
  engine.dispose();
  delete window.__TALVERA_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const api = () => engine.getApi();
const sent = (cmd: string) => invoked.filter((call) => call.cmd === cmd).map((call) => call.args);
const hostSays = (event: string, args: Record<string, unknown> = {}) => hostListener!(event, args);

/**
 * A simulated call: the engine starts in mock mode, where it answers and hangs up like a real one.
 * "Registered" as a mock account would be, so that calls can be placed too.
 */
function ringing() {
  engine.store.update({ registrationState: 'Registered' });
  api().addContact('Ana Lima', '101');
  api().simulateIncomingCall();
  expect(api().callState).toBe('Incoming');
}

describe('the ringing call on the desktop', () => {
  it('raises a notice out of sight, naming the contact, and withdraws it once answered', async () => {
    ringing();
    expect(sent('show_incoming_call')).toEqual([{ name: 'Ana Lima', number: '101' }]);
    hostSays('desktopAction', { action: 'answer' });
    expect(api().callState).toBe('Active');
    expect(sent('withdraw_incoming_call')).toHaveLength(1);
  });

  it('raises none while the window is in sight', async () => {
    inSight = true;
    ringing();
    api().hangupCall();
    expect(sent('show_incoming_call')).toEqual([]);
    expect(sent('withdraw_incoming_call')).toEqual([]);
  });

  it('is declined from its notice and withdrawn', async () => {
    ringing();
    hostSays('desktopAction', { action: 'decline' });
    expect(api().callState).toBe('Ended');
    expect(api().history[0]).toMatchObject({ number: '101', type: 'missed' });
    expect(sent('withdraw_incoming_call')).toHaveLength(1);
  });
});

describe('desktop actions', () => {
  // Each action acts only in the states where it means something.
  it.each<[string, CallState, CallState, boolean]>([
    ['answer', 'Incoming', 'Active', false],
    ['hangup', 'Incoming', 'Ended', false],
    ['hangup', 'Active', 'Ended', false],
    ['decline', 'Active', 'Active', false],
    ['toggleMute', 'Active', 'Active', true],
    ['toggleMute', 'Calling', 'Calling', true],
    ['toggleMute', 'Incoming', 'Incoming', false],
    ['answer', 'Active', 'Active', false],
    ['transfer', 'Incoming', 'Incoming', false],
  ])('%s while %s leaves the call %s (muted: %s)', async (action, from, to, muted) => {
    ringing();
    if (from === 'Active') api().answerCall();
    if (from === 'Calling') {
      api().hangupCall();
      api().makeCall('2002');
    }
    hostSays('desktopAction', { action });
    expect(api().callState).toBe(to);
    expect(api().isMuted).toBe(muted);
  });

  it('hang up, mute and answer do nothing without a call', () => {
    for (const action of ['answer', 'hangup', 'decline', 'toggleMute']) {
      hostSays('desktopAction', { action });
    }
    expect(api()).toMatchObject({ callState: 'Idle', isMuted: false, history: [] });
  });

  it("answer the command line's numbered actions with whether each was done", () => {
    hostSays('desktopAction', { action: 'answer', request: 1 });
    hostSays('desktopAction', { action: 'dnd', state: 'on', request: 2 });
    hostSays('desktopAction', { action: 'dnd', state: 'sometimes', request: 3 });
    hostSays('desktopAction', { action: 'transfer', request: 4 });
    ringing();
    hostSays('desktopAction', { action: 'toggleMute', request: 5 });
    hostSays('desktopAction', { action: 'answer', request: 6 });
    hostSays('desktopAction', { action: 'toggleMute', request: 7 });
    hostSays('desktopAction', { action: 'hangup' });
    expect(sent('desktop_action_outcome')).toEqual([
      { request: 1, done: false, refusal: 'No call is ringing.' },
      { request: 2, done: true },
      { request: 3, done: false, refusal: 'Do Not Disturb takes on, off or toggle.' },
      { request: 4, done: false, refusal: 'The phone has no action "transfer".' },
      { request: 5, done: false, refusal: 'There is no call to mute.' },
      { request: 6, done: true },
      { request: 7, done: true },
    ]);
    expect(api().callState).toBe('Ended');
  });

  it('set Do Not Disturb on, off or over, and the tray follows it and the voicemail count', () => {
    const dnd = engine.settings.doNotDisturb;
    expect(sent('set_tray_status')).toEqual([{ doNotDisturb: false, newVoicemails: 0 }]);
    hostSays('desktopAction', { action: 'dnd', state: 'toggle' });
    expect(dnd.isOn()).toBe(true);
    hostSays('desktopAction', { action: 'dnd', state: 'on' });
    hostSays('desktopAction', { action: 'dnd', state: 'sometimes' });
    expect(dnd.isOn()).toBe(true);
    engine.presence.store.update({ voicemail: { waiting: true, newMessages: 2, oldMessages: 1 } });
    hostSays('desktopAction', { action: 'dnd', state: 'off' });
    expect(sent('set_tray_status')).toEqual([
      { doNotDisturb: false, newVoicemails: 0 },
      { doNotDisturb: true, newVoicemails: 0 },
      { doNotDisturb: true, newVoicemails: 2 },
      { doNotDisturb: false, newVoicemails: 2 },
    ]);
  });
});

describe('Remind Me', () => {
  it('declines the call, reminds after ten minutes, and "Call Back" dials the caller', async () => {
    ringing();
    engine.reminders.remindMe();
    expect(api().callState).toBe('Ended');
    expect(api().history[0]).toMatchObject({ number: '101', type: 'missed' });
    await vi.advanceTimersByTimeAsync(REMIND_AFTER_MS - 1);
    expect(sent('notify_reminder')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent('notify_reminder')).toEqual([{ name: 'Ana Lima', number: '101' }]);

    hostSays('callBack', { number: '101' });
    expect(api()).toMatchObject({ callState: 'Calling', callerNumber: '101' });
  });

  it('does nothing unless a call rings, and no reminder outlives the engine', async () => {
    engine.reminders.remindMe();
    expect(api().history).toEqual([]);
    ringing();
    engine.reminders.remindMe();
    engine.dispose();
    await vi.advanceTimersByTimeAsync(REMIND_AFTER_MS);
    expect(sent('notify_reminder')).toEqual([]);
  });
});
