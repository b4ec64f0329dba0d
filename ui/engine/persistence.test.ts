import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MemorySecretStore, allStoredText } from './engineFakes';
import { PhoneEngine } from './phoneEngine';
import { SEED_CONTACTS, SEED_HISTORY } from './seeds';
import { SORTED_SEED_CONTACT_NAMES } from '../testing/seedContacts';

const userContacts = [{ id: 'c-1', name: 'Dana Whitlow', number: '555' }];
const userHistory = [
  { id: 'h-1', name: 'Ann', number: '101', type: 'incoming', timestamp: '09:00', duration: 3 },
];
const userAccount = {
  username: '2005',
  domain: 'pbx.test',
  websocketUrl: 'wss://pbx.test:8089/ws',
};

function startEngine(secrets = new MemorySecretStore()) {
  const engine = new PhoneEngine({ secrets });
  engine.start();
  return engine;
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

describe('a fresh profile', () => {
  it('starts with the seeds, the default account and both preferences on, and stores them', async () => {
    const secrets = new MemorySecretStore();
    const engine = startEngine(secrets);
    const api = engine.getApi();
    expect(api.contacts.map((c) => c.name)).toEqual(SORTED_SEED_CONTACT_NAMES);
    expect(api.history).toEqual(SEED_HISTORY);
    expect(api.sipConfig).toEqual({
      username: '2001',
      domain: '127.0.0.1',
      password: 'tp-2001',
      websocketUrl: 'wss://127.0.0.1:8089/ws',
    });
    expect(api.registrationState).toBe('Unregistered');
    expect([api.dialpadTonesEnabled, api.incomingRingtoneEnabled]).toEqual([true, true]);
    expect(localStorage.getItem('sip_dialpad_tones_enabled')).toBe('true');
    expect(localStorage.getItem('sip_incoming_ringtone_enabled')).toBe('true');
    expect(JSON.parse(localStorage.getItem('sip_contacts')!)).toEqual(api.contacts);
    expect(JSON.parse(localStorage.getItem('sip_call_history')!)).toEqual(SEED_HISTORY);
    expect(JSON.parse(localStorage.getItem('sip_config')!)).toEqual({
      username: '2001',
      domain: '127.0.0.1',
      websocketUrl: 'wss://127.0.0.1:8089/ws',
    });
    expect(localStorage.getItem('sip_auto_register')).toBeNull();
    await engine.whenPasswordReady();
    expect(secrets.value).toBe('tp-2001');
    expect(allStoredText()).not.toContain('tp-2001');
    engine.dispose();
  });
});

describe('stored values', () => {
  it.each(['false', 'False', '0', '', 'off'])(
    'a preference holding %j reads as off only when exactly "false"',
    (text) => {
      localStorage.setItem('sip_dialpad_tones_enabled', text);
      const engine = startEngine();
      expect(engine.getApi().dialpadTonesEnabled).toBe(text !== 'false');
      expect(engine.getApi().incomingRingtoneEnabled).toBe(true);
      engine.dispose();
    },
  );

  it.each([
    ['sip_contacts', '{not json'],
    ['sip_contacts', '{"id":"1"}'],
    ['sip_contacts', '[{"id":"1","name":"x"}]'],
    ['sip_call_history', 'null'],
    ['sip_call_history', '[{"id":"h","name":"a","number":"1","type":"lost","timestamp":"x"}]'],
    ['sip_config', '"a string"'],
    ['sip_config', '[]'],
  ])('a corrupt %s (%s) falls back to its default and leaves the other keys alone', (key, text) => {
    const others: Record<string, string> = {
      sip_contacts: JSON.stringify(userContacts.map((c) => ({ ...c, name: 'Ann Other' }))),
      sip_call_history: JSON.stringify(userHistory),
      sip_config: JSON.stringify(userAccount),
    };
    for (const [k, v] of Object.entries(others)) localStorage.setItem(k, v);
    localStorage.setItem('sip_dialpad_tones_enabled', 'false');
    localStorage.setItem('sip_device_uuid', 'dev_abc');
    localStorage.setItem(key, text);

    const engine = startEngine();
    const api = engine.getApi();
    const fallback = {
      sip_contacts: api.contacts.length === SEED_CONTACTS.length,
      sip_call_history: api.history.length === SEED_HISTORY.length,
      sip_config: api.sipConfig.username === '2001',
    };
    expect(fallback[key as keyof typeof fallback]).toBe(true);
    for (const [k, v] of Object.entries(others)) {
      if (k !== key) expect(localStorage.getItem(k)).toBe(v);
    }
    expect(api.dialpadTonesEnabled).toBe(false);
    expect(localStorage.getItem('sip_device_uuid')).toBe('dev_abc');
    engine.dispose();
  });

  it('joins the stored record with the password read from the secret store', async () => {
    localStorage.setItem('sip_config', JSON.stringify(userAccount));
    const secrets = new MemorySecretStore('s3cret');
    const engine = startEngine(secrets);
    expect(engine.getApi().sipConfig.password).toBe('');
    await engine.whenPasswordReady();
    expect(engine.getApi().sipConfig).toEqual({ ...userAccount, password: 's3cret' });
    expect(secrets.saved).toEqual([]);
    engine.dispose();
  });

  it('moves the password of a legacy record into the secret store and out of local storage', async () => {
    localStorage.setItem('sip_config', JSON.stringify({ ...userAccount, password: 'legacy-pw' }));
    const secrets = new MemorySecretStore();
    const engine = startEngine(secrets);
    expect(engine.getApi().sipConfig.password).toBe('legacy-pw');
    await engine.whenPasswordReady();
    expect(secrets.value).toBe('legacy-pw');
    expect(JSON.parse(localStorage.getItem('sip_config')!)).toEqual(userAccount);
    engine.dispose();
  });

  it('keeps a legacy password in its record when the secret store refuses it', async () => {
    const record = JSON.stringify({ ...userAccount, password: 'legacy-pw' });
    localStorage.setItem('sip_config', record);
    const secrets = new MemorySecretStore();
    secrets.save = () => Promise.reject(new Error('locked'));
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const engine = startEngine(secrets);
    await engine.whenPasswordReady();
    expect(localStorage.getItem('sip_config')).toBe(record);
    expect(engine.getApi().sipConfig.password).toBe('legacy-pw');
    engine.dispose();
  });

  it('writes each change whole, with the password only in the secret store', async () => {
    const secrets = new MemorySecretStore();
    const engine = startEngine(secrets);
    await engine.whenPasswordReady();
    const api = engine.getApi();
    api.updateConfig({ password: 'n3w-pass', username: '2002' });
    api.addContact('Ann', '1');
    api.clearHistory();
    api.setIncomingRingtoneEnabled(false);
    expect(JSON.parse(localStorage.getItem('sip_config')!).username).toBe('2002');
    expect(JSON.parse(localStorage.getItem('sip_contacts')!)[0].name).toBe('Ann');
    expect(localStorage.getItem('sip_call_history')).toBe('[]');
    expect(localStorage.getItem('sip_incoming_ringtone_enabled')).toBe('false');
    await vi.waitFor(() => expect(secrets.value).toBe('n3w-pass'));
    expect(allStoredText()).not.toContain('n3w-pass');
    engine.dispose();
  });
});

describe('legacy resets', () => {
  it.each([
    [
      'a marker in the history',
      'sip_call_history',
      JSON.stringify([{ ...userHistory[0], notes: 'Dana Whitlow' }]),
    ],
    ['a marker in the contacts', 'sip_contacts', JSON.stringify(userContacts)],
    ['user name 101', 'sip_config', JSON.stringify({ ...userAccount, username: '101' })],
    [
      'the placeholder domain',
      'sip_config',
      JSON.stringify({ ...userAccount, domain: 'sip.example.com' }),
    ],
  ])('replace %s once, and never data entered later', (_, key, text) => {
    localStorage.setItem(key, text);
    const first = startEngine();
    const firstApi = first.getApi();
    expect(localStorage.getItem(key)).not.toBe(text);
    if (key === 'sip_config') expect(firstApi.sipConfig.username).toBe('2001');
    first.dispose();

    // The user's own data that happens to match survives every later start.
    localStorage.setItem(key, text);
    const second = startEngine();
    expect(localStorage.getItem(key)).toBe(text);
    if (key === 'sip_config') expect(second.getApi().sipConfig).toMatchObject(JSON.parse(text));
    second.dispose();
  });

  it('run once on a fresh profile too, so a contact named like the marker stays', () => {
    startEngine().dispose();
    localStorage.setItem('sip_contacts', JSON.stringify(userContacts));
    const engine = startEngine();
    expect(engine.getApi().contacts).toEqual(userContacts);
    engine.dispose();
  });
});
