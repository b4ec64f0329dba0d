import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchBrowser } from './browser';
import {
  openEnginePhone,
  pbxAccount,
  registerAccount,
  waitForRegistration,
  type EnginePhone,
} from './pbx';

// A user dials with the keyboard while another tab is shown, and calls a second phone on the local
// PBX from the Keypad; the Call screen comes up over the tabs and goes away again, and the number
// stays.

let browser: Browser;
const phones: EnginePhone[] = [];

async function registeredPhone(extension: string): Promise<EnginePhone> {
  const phone = await openEnginePhone(browser);
  phones.push(phone);
  await registerAccount(phone.page, pbxAccount(extension));
  await waitForRegistration(phone.page, 'Registered');
  return phone;
}

const overlay = (page: Page) => page.locator('.call-screen-overlay');
const callStatus = (page: Page, text: string) =>
  overlay(page).locator('.call-status').getByText(text, { exact: true });
// Found out of view too: the Keypad pane is hidden from the accessibility tree on other tabs.
const numberField = (page: Page) =>
  page.getByRole('textbox', { name: 'Phone number', includeHidden: true });

/** The Call screen's top edge relative to the content area's: 0 in place, its height when away. */
async function overlayOffset(page: Page): Promise<number> {
  await page.waitForTimeout(600); // the 0.45 s slide
  return page.evaluate(() => {
    const content = document.querySelector('.shell-content')!.getBoundingClientRect();
    return (
      document.querySelector('.call-screen-overlay')!.getBoundingClientRect().top - content.top
    );
  });
}

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  for (const { page, context } of phones) {
    await page.evaluate(() => window.__talveraEngine?.getApi().unregisterSip());
    await context.close();
  }
  await browser?.close();
});

describe('dialling from the keyboard', () => {
  it('types on the Recents tab, calls from the Keypad, slides the Call screen up and away, keeps the number', async () => {
    const callee = await registeredPhone('2003');
    const { page } = await registeredPhone('2002');
    await page.getByRole('button', { name: 'Connected' }).waitFor();

    await page.getByRole('button', { name: 'Recents' }).click();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.type('2003');
    await expect.poll(() => numberField(page).inputValue()).toBe('2003');
    expect(await overlayOffset(page)).toBeGreaterThan(600);

    // Enter is the Dialer's only while the Keypad is shown: here it calls no one.
    await page.keyboard.press('Enter');
    expect(await overlayOffset(page)).toBeGreaterThan(600);

    await page.getByRole('navigation').getByRole('button', { name: 'Keypad' }).click();
    await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
    await page.keyboard.press('Enter');
    await callStatus(page, 'DIALING...').waitFor();
    expect(await overlay(page).getAttribute('class')).toContain('call-screen-visible');
    expect(await overlayOffset(page)).toBe(0);
    await page.getByRole('heading', { name: 'Unknown Contact' }).waitFor();

    await callStatus(callee.page, 'INCOMING CALL').waitFor({ timeout: 10_000 });
    await callee.page.getByRole('button', { name: 'Answer' }).click();
    await callStatus(page, 'CONNECTED').waitFor({ timeout: 10_000 });
    await overlay(page).getByTestId('call-timer').getByText('00:01').waitFor();

    await page.getByRole('button', { name: 'End call' }).click();
    await callStatus(page, 'CALL ENDED').waitFor();
    await page.waitForFunction(
      () =>
        document.querySelector('.call-screen-overlay')!.classList.contains('call-screen-hidden'),
      undefined,
      { timeout: 5000 },
    );
    // Still the last call while it slides away.
    expect(await callStatus(page, 'CALL ENDED').count()).toBe(1);
    expect(await overlayOffset(page)).toBeGreaterThan(600);

    await page.getByRole('navigation').getByRole('button', { name: 'Keypad' }).click();
    expect(await numberField(page).inputValue()).toBe('2003');
    await callStatus(callee.page, 'CALL ENDED').waitFor();
  }, 120_000); // two registrations on the local PBX take most of it on a loaded machine
});
