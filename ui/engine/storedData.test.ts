import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { limitStorage } from './engineFakes';
import { HISTORY_LIMIT } from './history';
import { OLD_CALLS_REMOVED_NOTICE } from './persistence';
import { PhoneEngine } from './phoneEngine';
import { deviceId, registerPushToken } from './provisioning';
import { MemorySecretStore } from './engineFakes';
import { SEED_HISTORY } from './seeds';
import type { HistoryEntry } from './types';

function startEngine() {
  const engine = new PhoneEngine({ secrets: new MemorySecretStore() });
  engine.start();
  return engine;
}

const call = (i: number): HistoryEntry => ({
  id: `h-${i}`,
  name: `Caller ${i}`,
  number: String(5000 + i),
  type: 'incoming',
  timestamp: '09:00',
  duration: 30,
});
/** `count` calls, newest first. */
const calls = (count: number) => Array.from({ length: count }, (_, i) => call(count - i));

const storedTexts = () =>
  Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)]));
/** The characters local storage holds, keys and values, as a quota counts them. */
const storedSize = () =>
  Object.keys(localStorage).reduce((sum, k) => sum + k.length + localStorage.getItem(k)!.length, 0);
const backup = () =>
  JSON.parse(localStorage.getItem('sip_backup') ?? '{}') as Record<string, string>;

beforeEach(() => {
  localStorage.clear();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.useRealTimers();
});

// The good elements carry a member this version does not know, to show they are kept as written.
const GOOD = {
  sip_contacts: [
    '{"id":"c-1","name":"Ann","number":"1","ringtone":"bell"}',
    '{"id":"c-2","name":"Bea","number":"+880 2","email":"b@x.org"}',
  ],
  sip_call_history: [
    '{"id":"h-2","name":"Ann","number":"1","type":"outgoing","timestamp":"10:00","starred":true}',
    '{"id":"h-1","name":"Bea","number":"2","type":"missed","timestamp":"Yesterday"}',
  ],
};
const entry = (extra: string) =>
  `{"id":"h-9","name":"Cy","number":"3","type":"incoming","timestamp":"09:00"${extra}}`;

describe('reading stored lists', () => {
  it.each<[string, keyof typeof GOOD, string, string | null]>([
    [
      'a number stored as a JSON number',
      'sip_contacts',
      '{"id":"c-3","name":"Cy","number":2003}',
      '{"id":"c-3","name":"Cy","number":"2003"}',
    ],
    [
      'a null e-mail',
      'sip_contacts',
      '{"id":"c-3","name":"Cy","number":"3","email":null}',
      '{"id":"c-3","name":"Cy","number":"3"}',
    ],
    ['a contact without a number', 'sip_contacts', '{"id":"c-3","name":"Cy"}', null],
    [
      'members only inherited',
      'sip_contacts',
      '{"__proto__":{"id":"c-3","name":"Cy","number":"3"}}',
      null,
    ],
    ['an element that is no record', 'sip_contacts', '"Cy"', null],
    [
      'a duration stored as text',
      'sip_call_history',
      entry(',"duration":"30"'),
      entry(',"duration":30}').slice(0, -1),
    ],
    ['null notes', 'sip_call_history', entry(',"notes":null'), entry('')],
    ['an unknown call type', 'sip_call_history', entry('').replace('incoming', 'lost'), null],
  ])(
    '%s: the good elements survive as written and only the odd one is repaired or left out',
    (_, key, odd, repaired) => {
      const original = `[${GOOD[key][0]},${odd},${GOOD[key][1]}]`;
      localStorage.setItem('sip_legacy_resets_done', 'true');
      localStorage.setItem(key, original);
      const engine = startEngine();

      const stored = (JSON.parse(localStorage.getItem(key)!) as unknown[]).map((e) =>
        JSON.stringify(e),
      );
      const expected = repaired ? [...GOOD[key], repaired] : GOOD[key];
      expect(stored.sort()).toEqual([...expected].sort());
      const shown = key === 'sip_contacts' ? engine.getApi().contacts : engine.getApi().history;
      expect(shown.map((e) => JSON.stringify(e)).sort()).toEqual(stored);
      // The text the start replaced is kept whole.
      expect(backup()).toEqual({ [key]: original });
      engine.dispose();

      // A later start finds nothing to repair and leaves list and backup alone.
      const settled = storedTexts();
      startEngine().dispose();
      expect(storedTexts()).toEqual(settled);
    },
  );

  it('a list without one usable element gives way to the seeds, its text kept in the backup', () => {
    const original = '[1,"two",{"id":"h-3"}]';
    localStorage.setItem('sip_call_history', original);
    const engine = startEngine();
    expect(engine.getApi().history).toEqual(SEED_HISTORY);
    expect(backup().sip_call_history).toBe(original);
    engine.dispose();
  });

  it('a legacy reset keeps the replaced list in the backup, and runs only once', () => {
    const original = '[{"id":"c-1","name":"Dana Whitlow","number":"555"}]';
    localStorage.setItem('sip_contacts', original);
    startEngine().dispose();
    expect(localStorage.getItem('sip_contacts')).not.toContain('Dana Whitlow');
    expect(backup().sip_contacts).toBe(original);
    localStorage.setItem('sip_contacts', original);
    startEngine().dispose();
    expect(localStorage.getItem('sip_contacts')).toBe(original);
  });

  it.each([
    [
      'own members beside a __proto__ member',
      '{"__proto__":{"username":"999"},"username":"2005","domain":"pbx.test","websocketUrl":"wss://pbx.test:8089/ws"}',
    ],
    [
      'a user name stored as a JSON number',
      '{"username":2005,"domain":"pbx.test","websocketUrl":"wss://pbx.test:8089/ws"}',
    ],
  ])('an account record with %s keeps the account', async (_, text) => {
    localStorage.setItem('sip_config', text);
    const engine = startEngine();
    await engine.whenPasswordReady();
    expect(engine.getApi().sipConfig).toMatchObject({ username: '2005', domain: 'pbx.test' });
    expect(backup().sip_config).toBe(text);
    engine.dispose();
  });

  it('a legacy record is backed up without its password', async () => {
    const text =
      '{"username":"2005","domain":"pbx.test","password":"legacy-pw","websocketUrl":"x"}';
    localStorage.setItem('sip_config', text);
    const engine = startEngine();
    await engine.whenPasswordReady();
    await vi.waitFor(() => expect(localStorage.getItem('sip_config')).not.toContain('legacy-pw'));
    expect(localStorage.getItem('sip_backup')).not.toContain('legacy-pw');
    engine.dispose();
  });
});

describe('the device identifier', () => {
  it.each(['not-an-id', 'dev_ABC', `dev_${'a'.repeat(14)}`, 'dev_abc"; drop'])(
    'one of another form (%j) is made anew, the old text kept in the backup',
    (text) => {
      localStorage.setItem('sip_device_uuid', text);
      const id = deviceId();
      expect(id).toMatch(/^dev_[0-9a-z]{1,13}$/);
      expect(localStorage.getItem('sip_device_uuid')).toBe(id);
      expect(backup().sip_device_uuid).toBe(text);
    },
  );

  it('one of the right form is kept; one of another form is never sent with a push token', async () => {
    localStorage.setItem('sip_device_uuid', 'dev_k3x9');
    expect(deviceId()).toBe('dev_k3x9');
    localStorage.setItem('sip_provision_api_url', 'https://prov.test/api');
    localStorage.setItem('sip_device_uuid', 'dev_<bad>');
    const fetch = vi.spyOn(globalThis, 'fetch');
    expect(await registerPushToken('token')).toBe(false);
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe('when storage is full', () => {
  it('a contact that cannot be stored is not shown, the user is told, and the store is unchanged', async () => {
    localStorage.setItem('sip_call_history', '[]');
    const engine = startEngine();
    await engine.whenPasswordReady();
    const before = storedTexts();
    const contacts = engine.getApi().contacts;
    limitStorage(storedSize());

    engine.getApi().addContact('Zed Long-Name', '5551234', 'zed@example.org');
    expect(engine.getApi().contacts).toBe(contacts);
    expect(engine.getApi().alertMessage).toBe('The contact could not be saved: storage is full.');
    expect(storedTexts()).toEqual(before);
    engine.dispose();
  });

  it('the oldest calls make room for a contact; what is shown is what is stored', async () => {
    localStorage.setItem('sip_call_history', JSON.stringify(calls(50)));
    const engine = startEngine();
    await engine.whenPasswordReady();
    limitStorage(storedSize());

    engine.getApi().addContact('Zed', '5551234');
    const api = engine.getApi();
    expect(api.contacts.map((c) => c.name)).toContain('Zed');
    expect(api.alertMessage).toBe(OLD_CALLS_REMOVED_NOTICE);
    expect(api.history.length).toBeLessThan(50);
    expect(api.history).toEqual(calls(50).slice(0, api.history.length));
    expect(localStorage.getItem('sip_call_history')).toBe(JSON.stringify(api.history));
    expect(localStorage.getItem('sip_contacts')).toBe(JSON.stringify(api.contacts));
    engine.dispose();
  });

  it('a new call pushes out the oldest ones rather than being lost', async () => {
    vi.useFakeTimers();
    localStorage.setItem('sip_call_history', JSON.stringify(calls(50)));
    const engine = startEngine();
    limitStorage(storedSize());

    engine.getApi().simulateIncomingCall();
    engine.getApi().hangupCall();
    const history = engine.getApi().history;
    expect(history[0]).toMatchObject({ number: '101', type: 'missed' });
    expect(history.slice(1)).toEqual(calls(50).slice(0, history.length - 1));
    expect(localStorage.getItem('sip_call_history')).toBe(JSON.stringify(history));
    expect(engine.getApi().alertMessage).toBe(OLD_CALLS_REMOVED_NOTICE);
    engine.dispose();
  });

  it('a setting that storage refuses stays as stored, and the user is told', () => {
    const engine = startEngine();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('The operation is insecure.', 'SecurityError');
    });
    engine.getApi().setDialpadTonesEnabled(false);
    expect(engine.getApi().dialpadTonesEnabled).toBe(true);
    expect(engine.getApi().alertMessage).toBe(
      'Your settings could not be saved: storage is not available.',
    );
    expect(localStorage.getItem('sip_dialpad_tones_enabled')).toBe('true');
    engine.dispose();
  });
});

it(`the history keeps the newest ${HISTORY_LIMIT} calls when a call is recorded`, () => {
  vi.useFakeTimers();
  const full = calls(HISTORY_LIMIT);
  localStorage.setItem('sip_call_history', JSON.stringify(full));
  const engine = startEngine();
  expect(engine.getApi().history).toHaveLength(HISTORY_LIMIT);

  engine.getApi().simulateIncomingCall();
  engine.getApi().hangupCall();
  const history = engine.getApi().history;
  expect(history).toHaveLength(HISTORY_LIMIT);
  expect(history[0]).toMatchObject({ number: '101' });
  expect(history.slice(1)).toEqual(full.slice(0, HISTORY_LIMIT - 1));
  expect(JSON.parse(localStorage.getItem('sip_call_history')!)).toEqual(history);
  engine.dispose();
});
