import { mkdirSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { launchBrowser, openPhone } from '../browser';

// Voicemail waiting and line status, light and dark: the Dialer's voicemail key with its count,
// the lamps on Contacts and Recents, a contact's Watch Line switch and Settings > Calls. The
// account is a mock one; what the PBX would notify is put into the engine's presence store.
const OUT = 'test-results/screenshots';
const MOCK_ACCOUNT = JSON.stringify({
  username: '2001',
  domain: '127.0.0.1',
  password: 'unused',
  websocketUrl: 'mock://pbx',
});

let browser: Browser;
beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

const shot = async (page: Page, theme: string, name: string) => {
  await page.waitForTimeout(500);
  await page.screenshot({ path: `${OUT}/${name}-${theme}.png` });
};
const tab = (page: Page, label: string) =>
  page.getByRole('navigation').getByRole('button', { name: label }).click();

describe.each(['light', 'dark'])('presence, %s', (theme) => {
  it('voicemail key, lamps, Watch Line and Settings > Calls', async () => {
    const { page } = await openPhone(browser, {
      theme,
      sip_config: MOCK_ACCOUNT,
      sip_auto_register: 'true',
      sip_watched_lines: JSON.stringify(['2', '3', '4']),
      sip_voicemail_number: '*97',
    });
    await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 10_000 });
    await page.evaluate(() =>
      window.__talveraEngine!.presence.store.update({
        voicemail: { waiting: true, newMessages: 2, oldMessages: 1 },
        lines: {
          '2': { status: 'ringing', ringing: null },
          '3': { status: 'busy', ringing: null },
          '4': { status: 'idle', ringing: null },
        },
        lineStatusUnavailable: true,
      }),
    );
    await shot(page, theme, 'presence-dialer');
    await tab(page, 'Contacts');
    await shot(page, theme, 'presence-contacts');
    await page.getByRole('region', { name: 'Contacts' }).locator('.list-card-open').nth(1).click();
    await shot(page, theme, 'presence-watch-line');
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    await tab(page, 'Recents');
    await shot(page, theme, 'presence-recents');
    await tab(page, 'Settings');
    await page.getByText('Line status is not offered by your PBX').scrollIntoViewIfNeeded();
    await shot(page, theme, 'presence-settings');
  });
});
