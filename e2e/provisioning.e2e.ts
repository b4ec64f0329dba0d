// Activation codes against the provisioning test server (testbed/provisioning) and the local PBX.
import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { browserPerFile } from './browserPerFile';
import { engineState, openEnginePhone, pbxAccount, storedText, waitForRegistration } from './pbx';

const codes = JSON.parse(
  readFileSync(new URL('../testbed/provisioning/codes.json', import.meta.url), 'utf8'),
) as Record<'good' | 'noSocket' | 'refused' | 'noBody' | 'notJson', { code: string }>;
const API = 'http://127.0.0.1:8090/api';

const browser = browserPerFile();

function activate(page: Page, code: string, apiBase?: string): Promise<boolean> {
  return page.evaluate(([c, base]) => window.__talveraEngine!.getApi().activateDevice(c, base), [
    code,
    apiBase,
  ] as const);
}

async function activationRequests(): Promise<{ body: { code: string; device_id: string } }[]> {
  return (await fetch(new URL('/test/requests', API))).json();
}

describe('activation', () => {
  it('a good code stores the account, the API base and the device id, and registers', async () => {
    const phone = await openEnginePhone(browser());
    const { page } = phone;
    expect(await activate(page, codes.good.code, `${API}/`)).toBe(true);
    await waitForRegistration(page, 'Registered');
    const state = await engineState(page);
    const account = pbxAccount('2003');
    expect(state.sipConfig).toEqual(account);
    expect(state.alertMessage).toBeNull();

    const stored = await storedText(page);
    expect(JSON.parse(stored.sip_config)).toEqual({
      username: '2003',
      domain: account.domain,
      websocketUrl: account.websocketUrl,
    });
    expect(stored.sip_provision_api_url).toBe(`${API}/`);
    expect(stored.sip_device_uuid).toMatch(/^dev_[0-9a-z]{1,13}$/);
    expect(JSON.stringify(stored)).not.toContain(account.password);
    const last = (await activationRequests()).at(-1)!;
    expect(last.body).toEqual({
      code: codes.good.code,
      device_id: stored.sip_device_uuid,
      device_type: 'web',
    });
    expect(phone.console.join('\n')).not.toContain(codes.good.code);
  });

  it('an account without a WebSocket address registers in mock mode', async () => {
    const phone = await openEnginePhone(browser());
    expect(await activate(phone.page, codes.noSocket.code, API)).toBe(true);
    await waitForRegistration(phone.page, 'Registered');
    expect(phone.console).toContain('SIP initialized in [Mock Mode]');
  });

  it.each([
    ['refused with a reason', 'refused', 'Activation failed: This activation code has expired.'],
    ['failing without a body', 'noBody', 'Activation failed: Failed to activate device.'],
    ['answering something that is not JSON', 'notJson', /^Activation failed: .*JSON/],
  ] as const)('a code %s shows why and changes nothing', async (_, which, alert) => {
    const phone = await openEnginePhone(browser());
    const { page } = phone;
    const before = await engineState(page);
    expect(await activate(page, codes[which].code)).toBe(false);
    const after = await engineState(page);
    if (typeof alert === 'string') expect(after.alertMessage).toBe(alert);
    else expect(after.alertMessage).toMatch(alert);
    expect(after.sipConfig).toEqual(before.sipConfig);
    const stored = await storedText(page);
    expect(stored.sip_provision_api_url).toBeUndefined();
    expect(stored.sip_device_uuid).toMatch(/^dev_/);

    // The same device id goes with the next attempt.
    await activate(page, codes.refused.code);
    const [first, second] = (await activationRequests()).slice(-2);
    expect(second.body.device_id).toBe(first.body.device_id);
  });
});
