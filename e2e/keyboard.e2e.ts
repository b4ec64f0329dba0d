// The phone used with the keyboard alone: Tab, Shift+Tab, Enter, Space, Escape, arrows and typed
// text. Every dialog takes the focus when it opens, keeps it, closes on Escape and gives it back;
// the Call screen takes it and gives it back; the panes out of view cannot be reached.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserPerFile } from './browserPerFile';
import { openEnginePhone } from './pbx';

const browser = browserPerFile();

/** The focused element's name as a user hears it: its label, else its text. */
function focusedName(page: Page): Promise<string> {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    if (!element || element === document.body) return '';
    const label =
      element.getAttribute('aria-label') ??
      (element as HTMLInputElement).labels?.[0]?.textContent ??
      element.textContent;
    return (label ?? '').replace(/\s+/g, ' ').trim();
  });
}

/** Presses Tab (or Shift+Tab) until the control named `name` has the focus. */
async function tabTo(page: Page, name: string | RegExp, shift = false) {
  const seen: string[] = [];
  for (let presses = 0; presses < 60; presses++) {
    await page.keyboard.press(shift ? 'Shift+Tab' : 'Tab');
    const focused = await focusedName(page);
    if (typeof name === 'string' ? focused === name : name.test(focused)) return;
    seen.push(focused);
  }
  throw new Error(`"${name}" not reached by Tab; passed ${seen.join(' | ')}`);
}

const focusIsIn = (page: Page, selector: string) =>
  page.evaluate((s) => !!document.activeElement?.closest(s), selector);

/** Tabs around inside an open dialog and checks the focus never leaves it. */
async function expectTrapped(page: Page, selector: string) {
  // The trap takes the focus on the task after the dialog opens.
  await expect.poll(() => focusIsIn(page, selector)).toBe(true);
  for (let presses = 0; presses < 8; presses++) {
    await page.keyboard.press(presses % 3 === 2 ? 'Shift+Tab' : 'Tab');
    expect(await focusIsIn(page, selector)).toBe(true);
  }
}

/** Opens a dialog with `open`, checks it holds the focus, closes it with Escape. */
async function openAndEscape(page: Page, open: () => Promise<void>, dialog: string) {
  const opener = await focusedName(page);
  await open();
  await page.locator(dialog).waitFor();
  await expectTrapped(page, dialog);
  await page.keyboard.press('Escape');
  await page.locator(dialog).waitFor({ state: 'detached' });
  expect(await focusedName(page)).toBe(opener);
}

const enter = (page: Page) => () => page.keyboard.press('Enter');

async function openTab(page: Page, label: string) {
  await tabTo(page, label);
  await page.keyboard.press('Enter');
}

describe('the keyboard alone', () => {
  it('provisions, adds a contact, calls it, hangs up, and opens and closes every dialog', async () => {
    const { context, page } = await openEnginePhone(browser());
    await context.route('**/update.json*', (route) =>
      route.fulfill({ json: { version: '9.9.9', notes: 'Faster calls.', url: '' } }),
    );
    await page.reload();
    const dialog = '[role=dialog], [role=alertdialog]';

    // The update offer comes up over everything with the focus inside; Escape is "Later".
    await page.getByRole('alertdialog').waitFor();
    await expect.poll(() => focusIsIn(page, '[role=alertdialog]')).toBe(true);
    await expectTrapped(page, '[role=alertdialog]');
    await page.keyboard.press('Escape');
    await page.getByRole('alertdialog').waitFor({ state: 'detached' });

    // An account typed in by hand.
    await openTab(page, 'Settings');
    await tabTo(page, 'Configure Connection Settings Manually');
    await page.keyboard.press('Enter');
    await tabTo(page, 'Ext / Username');
    await page.keyboard.type('3001');
    await tabTo(page, 'Domain / Server URL');
    await page.keyboard.type('pbx.talvera.test');
    await tabTo(page, 'WebSocket URL (WSS)');
    await page.keyboard.type('mock://pbx');
    await page.keyboard.press('Enter');
    await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 10_000 });

    // The scanner overlay, from the auto-provisioning panel.
    await tabTo(page, 'Auto Provisioning');
    await page.keyboard.press('Enter');
    await tabTo(page, 'Scan Portal QR Code');
    await openAndEscape(page, enter(page), '.qr-overlay');

    // A new contact.
    await openTab(page, 'Contacts');
    await tabTo(page, 'Add contact');
    await page.keyboard.press('Enter');
    await expect.poll(() => focusIsIn(page, dialog)).toBe(true);
    await tabTo(page, 'Contact Name');
    await page.keyboard.type('Desk Phone');
    await page.keyboard.press('Tab');
    await page.keyboard.type('2002');
    await tabTo(page, 'Save Contact');
    await page.keyboard.press('Enter');
    await page.getByRole('dialog').waitFor({ state: 'detached' });
    expect(await focusedName(page)).toBe('Add contact');

    // Its card opens on Enter; Escape closes it; then it is called from the dialog.
    await tabTo(page, /Desk Phone/);
    await openAndEscape(page, enter(page), dialog);
    await page.keyboard.press('Enter');
    await tabTo(page, 'Call Number');
    await page.keyboard.press('Enter');

    // The Call screen takes the focus; its controls and the notes dialog work from the keyboard.
    const call = '.call-screen-overlay';
    await page.locator('.call-status').getByText('CONNECTED').waitFor({ timeout: 10_000 });
    expect(await focusIsIn(page, call)).toBe(true);
    await tabTo(page, 'Notes');
    await openAndEscape(page, enter(page), dialog);
    await tabTo(page, 'Keypad');
    await page.keyboard.press('Enter');
    await page.keyboard.type('12#');
    await tabTo(page, '5');
    await page.keyboard.press('Space');
    await expect.poll(() => page.getByTestId('sent-digits').textContent()).toBe('12#5');
    await tabTo(page, 'End call');
    await page.keyboard.press('Enter');
    await page.locator('.call-screen-hidden').waitFor({ state: 'attached', timeout: 5000 });
    expect(await focusIsIn(page, call)).toBe(false);

    // The call in Recents, its dialog and the form to save its number.
    await openTab(page, 'Recents');
    await tabTo(page, /Desk Phone/);
    await openAndEscape(page, enter(page), dialog);

    // The Dialer: digits from anywhere, the menu with its arrows, the Save to Contacts form.
    await openTab(page, 'Keypad');
    await page.keyboard.type('2003');
    await tabTo(page, 'Menu');
    await page.keyboard.press('Enter');
    await expect.poll(() => focusedName(page)).toBe('Add to Contacts');
    await page.keyboard.press('ArrowDown');
    expect(await focusedName(page)).toBe('Clear Dialer');
    await page.keyboard.press('Escape');
    expect(await focusedName(page)).toBe('Menu');
    await page.keyboard.press('Enter');
    await expect.poll(() => focusedName(page)).toBe('Add to Contacts');
    await page.keyboard.press('Enter');
    await page.locator('.save-contact-card').waitFor();
    await expectTrapped(page, '.save-contact-card');
    await page.keyboard.press('Escape');
    await page.locator('.save-contact-card').waitFor({ state: 'detached' });
    expect(await focusedName(page)).toBe('Menu');
  }, 180_000);

  it('50 Tab presses on any tab leave the shell unscrolled; each tab shows its own screen', async () => {
    const { page } = await openEnginePhone(browser());
    const tabs = ['Keypad', 'Recents', 'Contacts', 'Settings'];
    const tabButton = (label: string) =>
      page.getByRole('navigation').getByRole('button', { name: label });
    /** The left edge of the tab's pane relative to the content area: 0 when it is the one shown. */
    const paneOffset = (label: string) =>
      page.evaluate((name) => {
        const content = document.querySelector('.shell-content')!;
        const pane = document.querySelector(`.tab-pane[aria-label="${name}"]`)!;
        return pane.getBoundingClientRect().left - content.getBoundingClientRect().left;
      }, label);
    const scrolled = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('.page-outer, .device-frame, .shell-content, .tab-pane')]
          .map((element) => element.scrollLeft)
          .some((left) => left !== 0),
      );

    for (const label of tabs) {
      await tabButton(label).click();
      for (let presses = 0; presses < 50; presses++) await page.keyboard.press('Tab');
      expect(await scrolled()).toBe(false);
      for (const shown of tabs) {
        await tabButton(shown).click();
        // The 450 ms slide, which a busy machine draws late.
        await expect.poll(() => paneOffset(shown), { timeout: 5_000 }).toBe(0);
      }
    }
  }, 120_000);
});
