// axe-core over every screen, dialog and call state, light and dark. A phone on a mock account
// places and takes its calls without a PBX; a fresh one shows provisioning and the update offer.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { accessibilityFaults } from './axe';
import { HISTORY_WITH_NOTES } from './callHistory';
import { PREVIEW_FILE } from './contactFile';
import { browserPerFile } from './browserPerFile';
import { DIRECTORY_SETTINGS, addDirectoryHost } from './directoryHost';
import { openEnginePhone } from './pbx';
import { PRESENCE_STORAGE, showPresenceSample } from './presenceSample';

const browser = browserPerFile();

const MOCK_ACCOUNT = JSON.stringify({
  username: '3001',
  domain: 'pbx.talvera.test',
  websocketUrl: 'mock://pbx',
});

/** Checks the page as it stands once its fades and slides have ended. */
async function check(page: Page, state: string, faults: string[]) {
  await page.waitForTimeout(450);
  for (const fault of await accessibilityFaults(page)) faults.push(`${state}: ${fault}`);
}

const tab = (page: Page, label: string) =>
  page.getByRole('navigation').getByRole('button', { name: label }).click();
const pane = (page: Page, label: string) => page.getByRole('region', { name: label });
const button = (page: Page, name: string) => page.getByRole('button', { name, exact: true });
const callStatus = (page: Page, text: string) =>
  page.locator('.call-status').getByText(text, { exact: true }).waitFor();

async function freshPhone(page: Page, faults: string[]) {
  await page.getByRole('alertdialog', { name: 'Update Available' }).waitFor();
  await check(page, 'update offer', faults);
  await button(page, 'Later').click();
  await check(page, 'dialer', faults);

  await tab(page, 'Settings');
  await check(page, 'settings, activation code', faults);
  await button(page, 'Scan Portal QR Code').click();
  await page.locator('#qr-reader button').first().waitFor();
  await check(page, 'QR scanner', faults);
  await button(page, 'Close').click();
  await button(page, 'Configure Connection Settings Manually').click();
  await check(page, 'settings, manual', faults);
}

async function bookScreens(page: Page, faults: string[]) {
  await page.getByRole('textbox', { name: 'Phone number' }).fill('200');
  await check(page, 'dialer with suggestions', faults);
  await button(page, 'Menu').click();
  await check(page, 'dialer menu', faults);
  await page.getByRole('menuitem', { name: 'Add to Contacts' }).click();
  await check(page, 'dialer, Save to Contacts', faults);
  await button(page, 'Close').click();

  await tab(page, 'Recents');
  await check(page, 'recents', faults);
  const recents = pane(page, 'Recents');
  await recents.locator('.list-card-open').first().click();
  await check(page, 'recents, call with notes', faults);
  await button(page, 'Add to Contacts').click();
  await check(page, 'recents, Save to Contacts', faults);
  await button(page, 'Close').click();
  await recents.locator('.list-card-open').nth(1).click();
  await check(page, "recents, a contact's call", faults);
  await button(page, 'Close').click();

  await tab(page, 'Contacts');
  await check(page, 'contacts', faults);
  const contacts = pane(page, 'Contacts');
  await contacts.locator('.list-card-open').first().click();
  await check(page, 'contacts, detail', faults);
  await button(page, 'Edit Contact Details').click();
  await check(page, 'contacts, edit', faults);
  await button(page, 'Close').click();
  await button(page, 'Contacts menu').click();
  await check(page, 'contacts, menu', faults);
  await page.getByRole('menuitem', { name: 'Export' }).click();
  await check(page, 'contacts, export', faults);
  await button(page, 'Close').click();
  await page.getByLabel('Contacts file to import').setInputFiles(PREVIEW_FILE);
  await page.getByRole('dialog', { name: 'Import Contacts' }).waitFor();
  await check(page, 'contacts, import preview', faults);
  await button(page, 'Cancel').click();
  await contacts.getByPlaceholder('Filter directory contacts...').fill('zzz');
  await check(page, 'contacts, none found', faults);

  await tab(page, 'Settings');
  await check(page, 'settings, provisioned', faults);
  await tab(page, 'Keypad');
}

async function callStates(page: Page, faults: string[]) {
  const call = page.locator('.call-screen-overlay');
  const control = (name: string) => call.getByRole('button', { name, exact: true }).click();
  await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 10_000 });
  await page.getByRole('textbox', { name: 'Phone number' }).fill('2002');
  await button(page, 'Call').click();
  await callStatus(page, 'DIALING...');
  await check(page, 'call, dialling', faults);
  await callStatus(page, 'CONNECTED');
  await check(page, 'call, active', faults);
  await control('Keypad');
  await control('5');
  await control('#');
  await check(page, 'call, keypad', faults);
  await control('Hide Keypad');
  await control('Hold');
  await control('Mute');
  await callStatus(page, 'ON HOLD AND MUTED');
  await check(page, 'call, held and muted', faults);
  await control('Notes');
  await page.getByRole('textbox', { name: 'Call Notes' }).fill('Asked for the invoice.');
  await check(page, 'call, notes', faults);
  await control('Done');
  await control('Add Call');
  await page
    .getByRole('dialog', { name: 'Add Call' })
    .getByRole('textbox', { name: 'Number', exact: true })
    .fill('20');
  await check(page, 'call, Add Call sheet', faults);
  await page.keyboard.press('Escape');
  await control('Call Audio');
  await page.getByRole('dialog', { name: 'Call Audio' }).waitFor();
  await check(page, 'call, Call Audio sheet', faults);
  await page.keyboard.press('Escape');
  // The strip of a call put aside, as the engine lists it beside the current one.
  await page.evaluate(() =>
    window.__talveraEngine!.store.update({
      otherCalls: [
        {
          id: 'aside',
          name: 'Front Desk',
          number: '2003',
          state: 'Held',
          held: true,
          duration: 42,
        },
      ],
    }),
  );
  await call.getByRole('button', { name: 'Transfer' }).waitFor();
  await check(page, 'call, second line', faults);
  await page.evaluate(() =>
    window.__talveraEngine!.store.update((state) => ({
      otherCalls: state.otherCalls.map((other) => ({ ...other, state: 'Active', held: false })),
    })),
  );
  await call.getByText('In Conference', { exact: false }).waitFor();
  await check(page, 'call, three-way', faults);
  await page.evaluate(() => window.__talveraEngine!.store.update({ otherCalls: [] }));
  await control('End call');
  await callStatus(page, 'CALL ENDED');
  await check(page, 'call, ended', faults);
  await page.locator('.call-screen-hidden').waitFor({ state: 'attached', timeout: 5000 });

  await page.evaluate(() => window.__talveraEngine!.getApi().simulateIncomingCall());
  await callStatus(page, 'INCOMING CALL');
  await check(page, 'call, incoming', faults);
}

/** The voicemail key with its count, the lamps of three lines, Watch Line and Settings > Calls. */
async function presenceScreens(page: Page, faults: string[]) {
  await showPresenceSample(page);
  await button(page, 'Voicemail, 2 new messages').waitFor();
  await check(page, 'dialer, voicemail waiting', faults);
  await tab(page, 'Contacts');
  await check(page, 'contacts, line lamps', faults);
  await pane(page, 'Contacts').locator('.list-card-open').first().click();
  await page.getByRole('checkbox', { name: 'Watch Line' }).waitFor();
  await check(page, 'contacts, Watch Line', faults);
  await button(page, 'Close').click();
  await tab(page, 'Recents');
  await check(page, 'recents, line lamps', faults);
  await tab(page, 'Settings');
  await page.getByText('Line status is not offered by your PBX').waitFor();
  await check(page, 'settings, calls', faults);
}

/** Directory people under the Contacts search, and Settings > Directory with a test's answer. */
async function directoryScreens(page: Page, faults: string[]) {
  await tab(page, 'Contacts');
  await pane(page, 'Contacts').getByRole('textbox', { name: 'Filter contacts' }).fill('Li');
  await pane(page, 'Contacts')
    .getByRole('region', { name: 'Directory' })
    .getByText('Alice Lindqvist')
    .waitFor();
  await check(page, 'contacts, directory results', faults);
  await tab(page, 'Settings');
  await button(page, 'Test Connection').click();
  await page.getByText('Connected; 3 people found.').waitFor();
  await check(page, 'settings, directory', faults);
}

describe.each(['light', 'dark'])('accessibility, %s theme', (theme) => {
  it('a fresh phone: update offer, Dialer and provisioning', async () => {
    const faults: string[] = [];
    const { context, page } = await openEnginePhone(browser(), { theme });
    await context.route('**/update.json*', (route) =>
      route.fulfill({ json: { version: '9.9.9', notes: 'Faster calls.', url: '' } }),
    );
    await page.reload();
    await freshPhone(page, faults);
    expect(faults.join('\n')).toBe('');
  }, 120_000);

  it('a provisioned phone: lists, dialogs and every call state', async () => {
    const faults: string[] = [];
    const { page } = await openEnginePhone(browser(), {
      theme,
      sip_config: MOCK_ACCOUNT,
      sip_auto_register: 'true',
      sip_call_history: JSON.stringify(HISTORY_WITH_NOTES),
    });
    await bookScreens(page, faults);
    await callStates(page, faults);
    expect(faults.join('\n')).toBe('');
  }, 240_000);

  it('voicemail waiting and line status', async () => {
    const faults: string[] = [];
    const { page } = await openEnginePhone(browser(), {
      theme,
      sip_config: MOCK_ACCOUNT,
      sip_auto_register: 'true',
      ...PRESENCE_STORAGE,
    });
    await presenceScreens(page, faults);
    expect(faults.join('\n')).toBe('');
  }, 120_000);

  it('the company directory inside the desktop host', async () => {
    const faults: string[] = [];
    const storage = {
      theme,
      sip_config: MOCK_ACCOUNT,
      sip_directory: JSON.stringify(DIRECTORY_SETTINGS),
    };
    const { page } = await openEnginePhone(browser(), storage, (context) =>
      addDirectoryHost(context),
    );
    await directoryScreens(page, faults);
    expect(faults.join('\n')).toBe('');
  }, 120_000);
});
