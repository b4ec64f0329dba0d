import { mkdirSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { APP_URL, launchBrowser, openPhone } from '../browser';
import { DIRECTORY_SETTINGS, addDirectoryHost } from '../directoryHost';
import { PRESENCE_STORAGE, showPresenceSample } from '../presenceSample';

// Every state of the shell, the Dialer and the Call screen, light and dark, at the desktop
// window's 400 × 800. The account is a mock one, so calls run without a PBX.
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

async function phone(
  theme: string,
  registered: boolean,
  storage: Record<string, string> = {},
): Promise<Page> {
  const { page } = await openPhone(browser, {
    theme,
    sip_config: MOCK_ACCOUNT,
    sip_auto_register: String(registered),
    ...storage,
  });
  await page.getByRole('textbox', { name: 'Phone number' }).waitFor();
  return page;
}

const shot = (page: Page, theme: string, name: string) =>
  page.screenshot({ path: `${OUT}/${name}-${theme}.png` });

const callScreen = (page: Page) => page.locator('.call-screen-overlay');
const callStatus = (page: Page, text: string) =>
  callScreen(page).locator('.call-status').getByText(text, { exact: true });

/** Lets slides and fades finish before a picture. */
const settle = (page: Page) => page.waitForTimeout(700);

function simulateIncomingCall(page: Page) {
  return page.evaluate(() => {
    const engine = (
      window as unknown as { __talveraEngine: { getApi(): { simulateIncomingCall(): void } } }
    ).__talveraEngine;
    engine.getApi().simulateIncomingCall();
  });
}

describe.each(['light', 'dark'])('%s theme', (theme) => {
  it('loader', async () => {
    const { page } = await openPhone(browser, { theme });
    await page.screenshot({ path: `${OUT}/loader-${theme}.png` });
  });

  it('dialer', async () => {
    const page = await phone(theme, true);
    await shot(page, theme, 'dialer-registering');
    await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 5000 });
    await settle(page);
    await shot(page, theme, 'dialer-idle');

    await page.keyboard.type('200');
    await settle(page);
    await shot(page, theme, 'dialer-suggestions');

    await page.getByRole('button', { name: 'Menu' }).click();
    await settle(page);
    await shot(page, theme, 'dialer-menu');
    await page.getByRole('menuitem', { name: 'Add to Contacts' }).click();
    await page.getByPlaceholder('e.g. John Doe').fill('Ana Rahman');
    await settle(page);
    await shot(page, theme, 'dialer-save-contact');
    await page.getByRole('button', { name: 'Close' }).click();

    await page.keyboard.type('1234567890123456789');
    await settle(page);
    await shot(page, theme, 'dialer-long-number');
  });

  it('toast and failed states', async () => {
    const page = await phone(theme, false);
    await page.keyboard.type('2002');
    await page.keyboard.press('Enter');
    await page.getByRole('alert').waitFor();
    await settle(page);
    await shot(page, theme, 'shell-toast');
  });

  it('device frame on a wide window', async () => {
    const page = await phone(theme, false);
    await page.setViewportSize({ width: 1024, height: 900 });
    await settle(page);
    await shot(page, theme, 'shell-wide-window');
  });

  it('tabs', async () => {
    const page = await phone(theme, false);
    await page.getByRole('button', { name: 'Recents' }).click();
    await settle(page);
    await shot(page, theme, 'shell-recents-tab');
  });

  it('outgoing call', async () => {
    const page = await phone(theme, true);
    await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 5000 });
    await page.keyboard.type('2002');
    await page.keyboard.press('Enter');
    await callStatus(page, 'DIALING...').waitFor();
    await settle(page);
    await shot(page, theme, 'call-calling');

    await callStatus(page, 'CONNECTED').waitFor({ timeout: 5000 });
    await settle(page);
    await shot(page, theme, 'call-active');

    await callScreen(page).getByRole('button', { name: 'Keypad' }).click();
    await page.keyboard.type('1234#');
    await settle(page);
    await shot(page, theme, 'call-keypad');
    await page.getByRole('button', { name: 'Hide Keypad' }).click();

    await page.getByRole('button', { name: 'Hold' }).click();
    await page.getByRole('button', { name: 'Mute' }).click();
    await callStatus(page, 'ON HOLD AND MUTED').waitFor();
    await settle(page);
    await shot(page, theme, 'call-held-muted');

    await page.getByRole('button', { name: 'Notes' }).click();
    await page.getByRole('textbox', { name: 'Call Notes' }).fill('Asked for the invoice.');
    await settle(page);
    await shot(page, theme, 'call-notes');
    await page.getByRole('button', { name: 'Done' }).click();

    await page.getByRole('button', { name: 'Add Call' }).click();
    await page.getByRole('dialog').getByRole('textbox', { name: 'Number' }).fill('2005');
    await settle(page);
    await shot(page, theme, 'call-add-call-sheet');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'Call Audio' }).click();
    await page.getByRole('dialog', { name: 'Call Audio' }).waitFor();
    await settle(page);
    await shot(page, theme, 'call-audio-sheet');
    await page.keyboard.press('Escape');
    // A three-way call, as the engine lists the merged party beside the current one.
    await page.getByRole('button', { name: 'Unhold' }).click();
    await page.getByRole('button', { name: 'Mute' }).click();
    await page.evaluate(() =>
      window.__talveraEngine!.store.update({
        otherCalls: [
          {
            id: 'merged',
            name: 'Front Desk',
            number: '2003',
            state: 'Active',
            held: false,
            duration: 142,
          },
        ],
      }),
    );
    await callStatus(page, 'CONFERENCE').waitFor();
    await settle(page);
    await shot(page, theme, 'call-three-way');
    await page.evaluate(() => window.__talveraEngine!.store.update({ otherCalls: [] }));

    await page.getByRole('button', { name: 'End call' }).click();
    await callStatus(page, 'CALL ENDED').waitFor();
    await page.waitForTimeout(300);
    await shot(page, theme, 'call-ended');
  });

  it('long names and numbers, and Settings', async () => {
    const name = 'Bartholomew Alexander Montgomery-Fitzgerald of the Eastern Office';
    const number = '+880 1711 2345 6789 0123 4567 8901 2345 6789';
    const { page } = await openPhone(browser, {
      theme,
      sip_config: MOCK_ACCOUNT,
      sip_auto_register: 'true',
      sip_contacts: JSON.stringify([
        { id: 'c-1', name, number, email: 'bartholomew.montgomery-fitzgerald@eastern.example.org' },
      ]),
      sip_call_history: JSON.stringify([
        { id: 'h-1', name, number, type: 'missed', timestamp: 'Yesterday, 11:02 PM' },
        {
          id: 'h-2',
          name: 'Unknown',
          number,
          type: 'incoming',
          timestamp: 'Yesterday, 10:15 PM',
          duration: 3725,
          notes: 'Wants the quote again.',
        },
      ]),
    });
    await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 5000 });
    const openTab = (label: string) =>
      page.getByRole('navigation').getByRole('button', { name: label }).click();

    await openTab('Recents');
    await settle(page);
    await shot(page, theme, 'long-recents');
    await page.getByRole('region', { name: 'Recents' }).locator('.list-card-open').first().click();
    await settle(page);
    await shot(page, theme, 'long-recents-detail');
    await page.getByRole('button', { name: 'Close' }).click();

    await openTab('Contacts');
    await settle(page);
    await shot(page, theme, 'long-contacts');
    await page.getByRole('region', { name: 'Contacts' }).locator('.list-card-open').first().click();
    await settle(page);
    await shot(page, theme, 'long-contacts-detail');
    await page.getByRole('button', { name: 'Call Number' }).click();
    await callStatus(page, 'CONNECTED').waitFor({ timeout: 5000 });
    await settle(page);
    await shot(page, theme, 'long-call');
    await callScreen(page).getByRole('button', { name: 'Keypad' }).click();
    await settle(page);
    await shot(page, theme, 'long-call-keypad');
    await callScreen(page).getByRole('button', { name: 'End call' }).click();
    await page.locator('.call-screen-hidden').waitFor({ state: 'attached' });

    await openTab('Settings');
    await settle(page);
    await shot(page, theme, 'settings');
    await page.getByRole('combobox', { name: 'Microphone' }).scrollIntoViewIfNeeded();
    await settle(page);
    await shot(page, theme, 'settings-audio');
    await page.getByRole('textbox', { name: 'Pickup Code' }).scrollIntoViewIfNeeded();
    await settle(page);
    await shot(page, theme, 'settings-calls');
  });

  it('incoming call', async () => {
    const page = await phone(theme, true);
    await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 5000 });
    await simulateIncomingCall(page);
    await callStatus(page, 'INCOMING CALL').waitFor();
    await settle(page);
    await shot(page, theme, 'call-incoming');
  });

  it('voicemail waiting and line status', async () => {
    const page = await phone(theme, true, PRESENCE_STORAGE);
    await showPresenceSample(page);
    const openTab = (label: string) =>
      page.getByRole('navigation').getByRole('button', { name: label }).click();
    await settle(page);
    await shot(page, theme, 'presence-dialer');
    await openTab('Contacts');
    await settle(page);
    await shot(page, theme, 'presence-contacts');
    await page.getByRole('region', { name: 'Contacts' }).locator('.list-card-open').nth(1).click();
    await settle(page);
    await shot(page, theme, 'presence-watch-line');
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    await openTab('Recents');
    await settle(page);
    await shot(page, theme, 'presence-recents');
    await openTab('Settings');
    await page.getByText('Line status is not offered by your PBX').scrollIntoViewIfNeeded();
    await settle(page);
    await shot(page, theme, 'presence-settings');
  });

  // Inside a stand-in desktop host: directory people under the Contacts search, Settings >
  // Directory after Test Connection, and a colleague among the Keypad suggestions.
  it('the company directory', async () => {
    const storage = {
      theme,
      sip_config: MOCK_ACCOUNT,
      sip_auto_register: 'true',
      sip_contacts: JSON.stringify([{ id: 'c1', name: 'Linda Okoye', number: '2104' }]),
      sip_directory: JSON.stringify(DIRECTORY_SETTINGS),
    };
    const context = await browser.newContext({ viewport: { width: 400, height: 800 } });
    await addDirectoryHost(context);
    await context.addInitScript((entries) => {
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
    const page = await context.newPage();
    await page.goto(APP_URL);
    const tab = (label: string) =>
      page.locator('.tab-bar').getByRole('button', { name: label }).click();
    const pane = (label: string) => page.getByRole('region', { name: label });

    await tab('Contacts');
    await pane('Contacts').getByRole('textbox', { name: 'Filter contacts' }).fill('Lin');
    await pane('Contacts').getByText('Alice Lindqvist').waitFor();
    await settle(page);
    await shot(page, theme, 'directory-contacts-search');

    await tab('Settings');
    const card = page.locator('.settings-card', { hasText: 'Directory' }).last();
    await card.getByRole('button', { name: 'Test Connection' }).click();
    await card.getByText('Connected; 3 people found.').waitFor();
    await card.evaluate((element) => element.scrollIntoView({ block: 'start' }));
    await settle(page);
    await shot(page, theme, 'directory-settings-top');
    await card.getByRole('button', { name: 'Test Connection' }).scrollIntoViewIfNeeded();
    await settle(page);
    await shot(page, theme, 'directory-settings-bottom');

    await tab('Keypad');
    await page.getByRole('textbox', { name: 'Phone number' }).fill('2388');
    await page.getByText('Lindsey Marsh').waitFor();
    await settle(page);
    await shot(page, theme, 'directory-keypad-suggestions');
  });
});
