// Do Not Disturb against a softphone nobody here wrote: baresip (2010) calls, our phone turns the
// call away with 480 Temporarily Unavailable without ringing, and lists it in Recents as missed
// with its mark.
import { expect, it } from 'vitest';
import type { SoftphoneControl } from '../testbed/softphone/control.mjs';
import { history, phoneState, type Phone } from './callPhones';
import { phoneAndSoftphoneForFile, softphoneEvent } from './softphone';

let phone: Phone; // 2008
let softphone: SoftphoneControl;
phoneAndSoftphoneForFile('2008', (parties) => ({ phone, softphone } = parties));

/** Turns the Settings switch by keyboard (it sits under the tab bar); Recents is shown after. */
async function switchDoNotDisturb(on: boolean) {
  const { page } = phone;
  await page.locator('.tab-bar').getByRole('button', { name: 'Settings' }).click();
  const toggle = page.getByRole('region', { name: 'Settings' }).getByRole('checkbox', {
    name: 'Do Not Disturb',
  });
  await toggle.focus();
  await page.keyboard.press('Space');
  await expect.poll(() => toggle.isChecked()).toBe(on);
  await page.locator('.tab-bar').getByRole('button', { name: 'Recents' }).click();
}

it('turns a call away with 480 while on, shows DND in the pill and marks the call in Recents', async () => {
  const { page } = phone;
  await switchDoNotDisturb(true);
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

  const card = page.locator('.list-card').filter({ hasText: '2010' });
  await expect.poll(() => card.textContent()).toContain('DND');

  // Off again: the next call rings.
  await switchDoNotDisturb(false);
  await expect.poll(() => page.locator('.registration-label').textContent()).toBe('Connected');
  await softphone.command('dial', '2008');
  await expect
    .poll(async () => (await phoneState(phone)).callState, { timeout: 10_000 })
    .toBe('Incoming');
  await softphone.command('hangup');
  await expect
    .poll(async () => (await phoneState(phone)).callState, { timeout: 10_000 })
    .toBe('Idle');
});
