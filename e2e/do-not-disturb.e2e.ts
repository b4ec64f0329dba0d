// Do Not Disturb against a softphone nobody here wrote: baresip (2010) calls, our phone turns the
// call away with 480 Temporarily Unavailable without ringing, and lists it in Recents as missed
// with its mark.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import type { SoftphoneControl } from '../testbed/softphone/control.mjs';
import { launchBrowser } from './browser';
import { closePhone, history, openRegisteredPhone, phoneState, type Phone } from './callPhones';
import { startSoftphone, softphoneEvent } from './softphone';

let browser: Browser;
let phone: Phone; // 2008
let softphone: SoftphoneControl;

beforeAll(async () => {
  browser = await launchBrowser();
  [phone, softphone] = await Promise.all([openRegisteredPhone(browser, '2008'), startSoftphone()]);
}, 90_000);

afterAll(async () => {
  softphone?.close();
  if (phone) await closePhone(phone);
  await browser?.close();
});

it('turns a call away with 480 while on, shows DND in the pill and marks the call in Recents', async () => {
  const { page } = phone;
  await page.getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('checkbox', { name: 'Do Not Disturb' }).check();
  await expect.poll(() => page.locator('.registration-label').textContent()).toBe('DND');

  const since = softphone.events.length;
  const states: string[] = [];
  const watching = setInterval(
    () => void phoneState(phone).then((state) => states.push(state.callState)),
    50,
  );
  await softphone.command('dial', '2008');
  const closed = await softphoneEvent(softphone, 'CALL_CLOSED', since);
  clearInterval(watching);
  expect(closed.param).toContain('480');
  expect(states).not.toContain('Incoming');
  expect(await history(phone)).toEqual([
    expect.objectContaining({ number: '2010', type: 'missed', doNotDisturb: true }),
  ]);

  await page.getByRole('button', { name: 'Recents' }).click();
  const card = page.locator('.list-card').filter({ hasText: '2010' });
  await expect.poll(() => card.textContent()).toContain('DND');

  // Off again: the next call rings.
  await page.getByRole('button', { name: 'Settings' }).click();
  await page.getByRole('checkbox', { name: 'Do Not Disturb' }).uncheck();
  await expect.poll(() => page.locator('.registration-label').textContent()).toBe('Connected');
  await softphone.command('dial', '2008');
  await expect.poll(async () => (await phoneState(phone)).callState).toBe('Incoming');
  await softphone.command('hangup');
  await expect.poll(async () => (await phoneState(phone)).callState).toBe('Idle');
});
