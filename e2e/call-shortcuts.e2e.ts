// A call handled from the keyboard alone, with a softphone nobody here wrote (baresip through the
// PBX) at the far end: Ctrl+Shift+A answers, M mutes, H holds, E hangs up or declines, while digits,
// Enter and Backspace keep their Dialer meaning.
import { describe, expect, it } from 'vitest';
import type { SoftphoneControl } from '../testbed/softphone/control.mjs';
import { microphoneOn, phoneState, waitForCallState, type Phone } from './callPhones';
import { phoneAndSoftphoneForFile, softphoneEvent } from './softphone';

let phone: Phone; // 2008
let softphone: SoftphoneControl;
phoneAndSoftphoneForFile('2008', (parties) => ({ phone, softphone } = parties));

const press = (keys: string) => phone.page.keyboard.press(keys);

async function softphoneCalls() {
  const since = softphone.events.length;
  await softphone.command('dial', '2008');
  await waitForCallState(phone, 'Incoming');
  return since;
}

describe('the keyboard journey of a call', () => {
  it('types a number, then answers, mutes, holds and hangs up a call with the shortcuts', async () => {
    const { page } = phone;
    // Digits, Backspace and Enter from outside the number field: the Dialer's, untouched.
    await page.locator('body').click({ position: { x: 5, y: 5 } });
    for (const key of ['2', '0', '9', 'Backspace', '1']) await press(key);
    await expect.poll(async () => (await phoneState(phone)).currentNumber).toBe('201');
    await page.getByRole('button', { name: 'Clear all' }).click();

    const since = await softphoneCalls();
    await expect(page.getByRole('button', { name: 'Answer' }).getAttribute('title')).resolves.toBe(
      'Answer (Ctrl+Shift+A)',
    );
    await press('Control+Shift+A');
    await waitForCallState(phone, 'Active');
    await softphoneEvent(softphone, 'CALL_ESTABLISHED', since);

    await press('Control+Shift+M');
    await expect.poll(async () => (await phoneState(phone)).isMuted).toBe(true);
    expect(await microphoneOn(phone)).toBe(false);
    await press('Control+Shift+M');
    await expect.poll(async () => (await phoneState(phone)).isMuted).toBe(false);

    await press('Control+Shift+H');
    await waitForCallState(phone, 'Held');
    expect(await microphoneOn(phone)).toBe(false);
    await press('Control+Shift+H');
    await waitForCallState(phone, 'Active');
    expect(await microphoneOn(phone)).toBe(true);

    await press('Control+Shift+E');
    await softphoneEvent(softphone, 'CALL_CLOSED', since);
    await waitForCallState(phone, 'Idle');
  });

  it('declines a ringing call with Ctrl+Shift+E', async () => {
    const since = await softphoneCalls();
    await press('Control+Shift+E');
    await softphoneEvent(softphone, 'CALL_CLOSED', since);
    await waitForCallState(phone, 'Idle');
    expect((await phoneState(phone)).history[0]).toMatchObject({ number: '2010' });
  });
});
