// Contacts and Recents on the real engine and storage: a caller saved from Recents names the call
// at once, is found by its international number, survives a reload, and a confirmed delete in
// Contacts gives the call its stored name back.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPhone } from './browser';
import { browserPerFile } from './browserPerFile';

const HISTORY = [
  {
    id: 'h-1',
    name: 'Unknown',
    number: '+8801711234567',
    type: 'incoming',
    timestamp: '11:02 AM',
    duration: 30,
  },
];

const browser = browserPerFile();

// By its label: a pane out of view is hidden from the accessibility tree, and some checks read one.
const pane = (page: Page, label: string) => page.locator(`.tab-pane[aria-label="${label}"]`);

async function openTab(page: Page, label: string) {
  await page.locator('.tab-bar').getByRole('button', { name: label }).click();
  return pane(page, label);
}

const cardTitles = (page: Page, label: string) =>
  pane(page, label).locator('.list-card-title').allTextContents();

describe('the address book on the real engine', () => {
  it('names a call from a contact saved in Recents, keeps it after a reload, and forgets it on delete', async () => {
    const phone = await openPhone(browser(), { sip_call_history: JSON.stringify(HISTORY) });
    const { page } = phone;

    const recents = await openTab(page, 'Recents');
    await recents.locator('.list-card').first().click();
    await recents.getByRole('button', { name: 'Add to Contacts' }).click();
    const name = recents.getByLabel('Contact Name');
    expect(await name.inputValue()).toBe('');
    expect(await name.evaluate((input) => input === document.activeElement)).toBe(true);
    await name.fill('Courier Desk');
    await recents.getByLabel('Email (Optional)').fill('desk@example.org');
    await recents.getByRole('button', { name: 'Save Contact' }).click();
    expect(await cardTitles(page, 'Recents')).toEqual(['Courier Desk']);

    const contacts = await openTab(page, 'Contacts');
    await contacts.getByPlaceholder('Filter directory contacts...').fill('+8801711234567');
    expect(await cardTitles(page, 'Contacts')).toEqual(['Courier Desk']);
    expect(await contacts.locator('.list-card').first().textContent()).toContain(
      '+8801711234567•desk@example.org',
    );

    await page.reload();
    await page.locator('.tab-bar').waitFor();
    expect(await cardTitles(page, 'Recents')).toEqual(['Courier Desk']);
    expect(await cardTitles(page, 'Contacts')).toContain('Courier Desk');

    const contactsAgain = await openTab(page, 'Contacts');
    await contactsAgain.locator('.list-card', { hasText: 'Courier Desk' }).click();
    const asked = new Promise<string>((settle) =>
      page.once('dialog', (dialog) => {
        settle(dialog.message());
        void dialog.accept();
      }),
    );
    await contactsAgain.getByRole('button', { name: 'Delete Contact' }).click();
    expect(await asked).toBe('Are you sure you want to delete Courier Desk?');
    expect(await cardTitles(page, 'Contacts')).not.toContain('Courier Desk');
    expect(await cardTitles(page, 'Recents')).toEqual(['Unknown']);
  });
});
