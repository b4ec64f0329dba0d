// Screenshots of the Recents, Contacts and Settings screens and their dialogs, light and dark, at
// the window's 400 × 800. Serve a build first (npx vite preview), then run:
//   node -e "import('vite').then((vite) => vite.runnerImport('./e2e/screenshots/book-screens.ts'))"
// TALVERA_APP_URL picks the served address; pictures go to test-results/screenshots/book/.
import { mkdirSync } from 'node:fs';
import type { Page } from 'playwright-core';
import { launchBrowser, openPhone } from '../browser';
import { HISTORY_WITH_NOTES } from '../callHistory';
import { PREVIEW_FILE } from '../contactFile';

const OUT_DIR = 'test-results/screenshots/book';

const PROVISIONED_ACCOUNT = {
  username: '3001',
  domain: 'pbx.talvera.test',
  websocketUrl: 'wss://pbx.talvera.test:8089/ws',
};

async function shoot(page: Page, name: string) {
  await page.waitForTimeout(500); // let slides and fades settle
  await page.screenshot({ path: `${OUT_DIR}/${name}.png` });
}

async function openTab(page: Page, label: string) {
  await page.locator('.tab-bar').getByRole('button', { name: label }).click();
}

/** The pane of one tab: the other panes stay mounted beside it, off screen. */
function pane(page: Page, label: string) {
  return page.getByRole('region', { name: label });
}

async function closeDialog(page: Page) {
  await page.getByRole('button', { name: 'Close', exact: true }).click();
}

async function bookScreens(page: Page, theme: string) {
  await openTab(page, 'Recents');
  await shoot(page, `${theme}-recents`);
  await pane(page, 'Recents').locator('.list-card').first().click();
  await shoot(page, `${theme}-recents-detail`);
  await page.getByRole('button', { name: 'Add to Contacts' }).click();
  await shoot(page, `${theme}-recents-add`);
  await closeDialog(page);
  await pane(page, 'Recents').locator('.list-card').nth(1).click();
  await shoot(page, `${theme}-recents-contact`);
  await closeDialog(page);

  await openTab(page, 'Contacts');
  await shoot(page, `${theme}-contacts`);
  await page.getByPlaceholder('Filter directory contacts...').fill('mobile');
  await shoot(page, `${theme}-contacts-search`);
  await page.getByPlaceholder('Filter directory contacts...').fill('');
  await pane(page, 'Contacts').locator('.list-card').first().click();
  await shoot(page, `${theme}-contacts-detail`);
  await page.getByRole('button', { name: 'Edit Contact Details' }).click();
  await shoot(page, `${theme}-contacts-edit`);
  await closeDialog(page);
  await page.getByRole('button', { name: 'Add contact' }).click();
  await shoot(page, `${theme}-contacts-new`);
  await closeDialog(page);
  await page.getByRole('button', { name: 'Contacts menu' }).click();
  await shoot(page, `${theme}-contacts-menu`);
  await page.getByRole('menuitem', { name: 'Export' }).click();
  await shoot(page, `${theme}-contacts-export`);
  await closeDialog(page);
  await page.getByLabel('Contacts file to import').setInputFiles(PREVIEW_FILE);
  await shoot(page, `${theme}-contacts-import`);
  await page.getByRole('button', { name: 'Cancel' }).click();
  await page.getByPlaceholder('Filter directory contacts...').fill('zzz');
  await shoot(page, `${theme}-contacts-empty`);
}

async function settingsScreens(page: Page, theme: string, provisioned: boolean) {
  await openTab(page, 'Settings');
  const prefix = `${theme}-settings${provisioned ? '-provisioned' : ''}`;
  await shoot(page, prefix);
  const column = page.locator('.settings-column');
  await column.evaluate((element) => element.scrollTo(0, element.scrollHeight));
  await shoot(page, `${prefix}-bottom`);
  await column.evaluate((element) => element.scrollTo(0, 0));
  if (provisioned) return;
  await page.getByLabel('6-Digit Activation Code').fill('k7p2q9');
  await shoot(page, `${prefix}-code`);
  await page.getByRole('button', { name: 'Scan Portal QR Code' }).click();
  await shoot(page, `${prefix}-scanner`);
  await page.getByRole('button', { name: 'Close', exact: true }).click();
  await page.getByRole('button', { name: 'Configure Connection Settings Manually' }).click();
  await shoot(page, `${prefix}-manual`);
}

mkdirSync(OUT_DIR, { recursive: true });
const browser = await launchBrowser();
try {
  for (const theme of ['light', 'dark']) {
    const fresh = await openPhone(browser, {
      theme,
      sip_call_history: JSON.stringify(HISTORY_WITH_NOTES),
    });
    await fresh.page.getByRole('button', { name: 'Recents' }).waitFor();
    await bookScreens(fresh.page, theme);
    await settingsScreens(fresh.page, theme, false);
    await fresh.context.close();

    const provisioned = await openPhone(browser, {
      theme,
      sip_config: JSON.stringify(PROVISIONED_ACCOUNT),
    });
    await provisioned.page.getByRole('button', { name: 'Settings' }).waitFor();
    await settingsScreens(provisioned.page, theme, true);
    await provisioned.context.close();
  }
} finally {
  await browser.close();
}
console.log(`Screenshots written to ${OUT_DIR}/`);
