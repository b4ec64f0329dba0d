import { mkdirSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, it } from 'vitest';
import { APP_URL, launchBrowser } from '../browser';
import { DIRECTORY_SETTINGS, addDirectoryHost } from '../directoryHost';

// The company directory, light and dark, at the window's 400 × 800, inside a stand-in desktop
// host: Settings > Directory, directory people under the Contacts search, a colleague among the
// Keypad suggestions, and a caller named by the directory.
const OUT = 'test-results/screenshots/directory';
const MOCK_ACCOUNT = JSON.stringify({
  username: '2001',
  domain: '127.0.0.1',
  websocketUrl: 'mock://pbx',
});

let browser: Browser;
beforeAll(async () => {
  mkdirSync(OUT, { recursive: true });
  browser = await launchBrowser();
});
afterAll(async () => browser?.close());

const shot = async (page: Page, theme: string, name: string) => {
  await page.waitForTimeout(700);
  await page.screenshot({ path: `${OUT}/${name}-${theme}.png` });
};
const tab = (page: Page, label: string) =>
  page.locator('.tab-bar').getByRole('button', { name: label }).click();
const pane = (page: Page, label: string) => page.getByRole('region', { name: label });

describe.each(['light', 'dark'])('%s theme', (theme) => {
  it('directory screens', async () => {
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

    await tab(page, 'Contacts');
    await pane(page, 'Contacts').getByRole('textbox', { name: 'Filter contacts' }).fill('Lin');
    await pane(page, 'Contacts').getByText('Alice Lindqvist').waitFor();
    await shot(page, theme, 'contacts-search');

    await tab(page, 'Settings');
    const card = page.locator('.settings-card', { hasText: 'Directory' }).last();
    await card.getByRole('button', { name: 'Test Connection' }).click();
    await card.getByText('Connected; 3 people found.').waitFor();
    await card.evaluate((element) => element.scrollIntoView({ block: 'start' }));
    await shot(page, theme, 'settings-top');
    await card.getByRole('button', { name: 'Test Connection' }).scrollIntoViewIfNeeded();
    await shot(page, theme, 'settings-bottom');

    await tab(page, 'Keypad');
    await page.getByRole('textbox', { name: 'Phone number' }).fill('2388');
    await page.getByText('Lindsey Marsh').waitFor();
    await shot(page, theme, 'keypad-suggestions');
  });
});
