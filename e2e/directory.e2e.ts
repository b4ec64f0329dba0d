// The company directory on the real engine and the local PBX, inside a stand-in desktop host that
// answers the directory's commands: a colleague found by name in Contacts is called through the
// PBX, and a caller who is no contact is named by the directory on the Call screen and in Recents.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { browserPerFile } from './browserPerFile';
import {
  act,
  history,
  openRegisteredPhone,
  phoneState,
  waitForCallState,
  type Phone,
} from './callPhones';
import { hostSent, openDirectoryPhone } from './directoryHost';

const browser = browserPerFile();

const pane = (page: Page, label: string) => page.locator(`.tab-pane[aria-label="${label}"]`);

async function openTab(page: Page, label: string) {
  await page.locator('.tab-bar').getByRole('button', { name: label }).click();
  return pane(page, label);
}

const callerShown = (phone: Phone) => phone.page.locator('.caller-name');

describe('the company directory', () => {
  it('finds a colleague by name in Contacts and calls them through the PBX', async () => {
    const [phone, colleague] = await Promise.all([
      openDirectoryPhone(browser(), '2001'),
      openRegisteredPhone(browser(), '2002'),
    ]);
    const contacts = await openTab(phone.page, 'Contacts');
    await contacts.getByRole('textbox', { name: 'Filter contacts' }).pressSequentially('Lindq', {
      delay: 40,
    });
    const directory = contacts.getByRole('region', { name: 'Directory' });
    await directory.getByText('Alice Lindqvist').waitFor();
    expect(await directory.getByText('Lindsey Marsh').count()).toBe(0);
    // Typed without a pause: one query, for the whole text.
    expect((await hostSent(phone, 'search_directory')).map((sent) => sent.args.query)).toEqual([
      'Lindq',
    ]);

    await directory.getByRole('button', { name: 'Call Alice Lindqvist' }).click();
    await waitForCallState(colleague, 'Incoming');
    expect((await phoneState(colleague)).callerNumber).toBe('2001');
    await callerShown(phone).getByText('Alice Lindqvist').waitFor();

    await act(colleague, 'hangupCall');
    await waitForCallState(phone, 'Idle');
    expect((await history(phone))[0]).toMatchObject({
      name: 'Alice Lindqvist',
      number: '2002',
      type: 'outgoing',
    });
  });

  it('names a caller who is no contact on the Call screen and keeps the name in Recents', async () => {
    const [phone, colleague] = await Promise.all([
      openDirectoryPhone(browser(), '2001'),
      openRegisteredPhone(browser(), '2002'),
    ]);
    await act(colleague, 'makeCall', '2001');
    await waitForCallState(phone, 'Incoming');
    await callerShown(phone).getByText('Alice Lindqvist').waitFor();
    expect(await phone.page.locator('.caller-number').textContent()).toContain('2002');
    expect(await hostSent(phone, 'lookup_directory_caller')).toEqual([
      expect.objectContaining({ args: expect.objectContaining({ number: '2002' }) }),
    ]);

    await act(colleague, 'hangupCall');
    await waitForCallState(phone, 'Idle');
    const recents = await openTab(phone.page, 'Recents');
    await recents.locator('.list-card-title', { hasText: 'Alice Lindqvist' }).waitFor();
    expect((await history(phone))[0]).toMatchObject({
      name: 'Alice Lindqvist',
      number: '2002',
      type: 'missed',
    });
  });
});
