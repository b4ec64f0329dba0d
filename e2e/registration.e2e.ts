// Registration against the local PBX: truthful states, reconnecting by itself, and what a reload
// brings back.
import { describe, expect, it } from 'vitest';
import { browserPerFile } from './browserPerFile';
import {
  engineState,
  loadApp,
  openEnginePhone,
  pbxAccount,
  registerAccount,
  registrationStates,
  socketClosedAfter,
  startPbx,
  stopPbx,
  storedText,
  waitForRegistration,
} from './pbx';
import { SORTED_SEED_CONTACT_NAMES } from '../ui/testing/seedContacts';

const browser = browserPerFile();

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

describe('a fresh profile', () => {
  it('starts with the seeds and the default account, unregistered, with no password in storage', async () => {
    const phone = await openEnginePhone(browser());
    const { page } = phone;
    const state = await engineState(page);
    expect(state.contacts.map((c) => c.name)).toEqual(SORTED_SEED_CONTACT_NAMES);
    expect(state.history.map((h) => h.id)).toEqual(['h1', 'h2', 'h3']);
    expect(state.sipConfig).toEqual(pbxAccount('2001'));
    expect([state.dialpadTonesEnabled, state.incomingRingtoneEnabled]).toEqual([true, true]);
    expect(state.registrationState).toBe('Unregistered');
    await sleep(3000);
    expect(await registrationStates(page)).toEqual([
      { state: 'Unregistered', at: expect.any(Number) },
    ]);
    const stored = await storedText(page);
    expect(Object.keys(stored)).toEqual(
      expect.arrayContaining(['sip_config', 'sip_contacts', 'sip_call_history']),
    );
    expect(JSON.stringify(stored)).not.toContain(pbxAccount('2001').password);

    // The sealed password comes back after a reload.
    await loadApp(page);
    await page.waitForFunction(() => window.__talveraEngine!.getApi().sipConfig.password !== '');
    expect((await engineState(page)).sipConfig.password).toBe(pbxAccount('2001').password);
  });
});

describe('against the local PBX', () => {
  it('the right password registers and the wrong one fails', async () => {
    const phone = await openEnginePhone(browser());
    const { page } = phone;
    await registerAccount(page, pbxAccount('2002'));
    await waitForRegistration(page, 'Registered');
    expect(JSON.stringify(await storedText(page))).not.toContain(pbxAccount('2002').password);

    await registerAccount(page, { ...pbxAccount('2002'), password: 'not-the-password' });
    await waitForRegistration(page, 'RegistrationFailed');
    const states = (await registrationStates(page)).map((entry) => entry.state);
    expect(states.slice(-2)).toEqual(['Registering', 'RegistrationFailed']);
    expect(phone.console.join('\n')).not.toContain(pbxAccount('2002').password);
  });

  it('a stopped PBX shows within a second and the phone comes back by itself', async () => {
    const phone = await openEnginePhone(browser());
    const { page } = phone;
    await registerAccount(page, pbxAccount('2004'));
    const registeredAt = await waitForRegistration(page, 'Registered');

    let droppedAt: number | undefined;
    let failedAt: number;
    try {
      stopPbx();
      failedAt = await waitForRegistration(page, 'RegistrationFailed', 5000);
      droppedAt = await socketClosedAfter(page, registeredAt);
    } finally {
      startPbx();
    }
    const back = Date.now();
    expect(droppedAt).toBeDefined();
    expect(failedAt - droppedAt!).toBeGreaterThanOrEqual(0);
    expect(failedAt - droppedAt!).toBeLessThan(1000);

    const registeredAgainAt = await waitForRegistration(page, 'Registered', 10_000);
    expect(registeredAgainAt - back).toBeLessThan(5000);
  });

  it('after a disconnect a reload stays unregistered; after a registration it registers itself', async () => {
    const phone = await openEnginePhone(browser());
    const { page } = phone;
    await registerAccount(page, pbxAccount('2005'));
    await waitForRegistration(page, 'Registered');

    await loadApp(page);
    expect((await engineState(page)).registrationState).toBe('Registering');
    await waitForRegistration(page, 'Registered', 10_000);
    expect((await engineState(page)).sipConfig).toEqual(pbxAccount('2005'));

    await page.evaluate(() => window.__talveraEngine!.getApi().unregisterSip());
    await waitForRegistration(page, 'Unregistered');
    await loadApp(page);
    await sleep(4000);
    expect((await registrationStates(page)).map((entry) => entry.state)).toEqual(['Unregistered']);
  });
});

describe('corrupt stored values', () => {
  const good: Record<string, string> = {
    sip_config: JSON.stringify({
      username: '2006',
      domain: '127.0.0.1',
      websocketUrl: 'wss://127.0.0.1:8089/ws',
    }),
    sip_contacts: JSON.stringify([{ id: 'c-1', name: 'Ann', number: '2007' }]),
    sip_call_history: JSON.stringify([
      { id: 'h-1', name: 'Ann', number: '2007', type: 'outgoing', timestamp: '09:41' },
    ]),
    sip_auto_register: 'false',
    sip_dialpad_tones_enabled: 'false',
    sip_incoming_ringtone_enabled: 'false',
    sip_provision_api_url: 'http://127.0.0.1:8090/api',
    sip_device_uuid: 'dev_keepme',
  };

  it.each(Object.keys(good))(
    'a broken %s: the engine starts and the other keys keep their data',
    async (key) => {
      const phone = await openEnginePhone(browser(), { ...good, [key]: '{"broken": [' });
      const { page } = phone;
      const state = await engineState(page);
      const stored = await storedText(page);
      for (const other of Object.keys(good)) {
        if (other !== key) expect(stored[other]).toBe(good[other]);
      }
      if (key !== 'sip_contacts') expect(state.contacts[0].name).toBe('Ann');
      if (key !== 'sip_config') expect(state.sipConfig.username).toBe('2006');
      expect(state.registrationState).toBe('Unregistered');
    },
  );
});
