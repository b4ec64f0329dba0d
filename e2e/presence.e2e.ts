// Voicemail waiting and line status on the local PBX: Alice (2001) watches Bob's line (2002) and
// two more colleagues', has 2003 as her voicemail number, and sees counts that the testbed's
// publish-voicemail puts on the PBX. Carol (2003) calls Bob.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './browser';
import {
  act,
  closePhone,
  energyHeard,
  openRegisteredPhone,
  phoneState,
  registerForCalls,
  waitForCallState,
  type Phone,
} from './callPhones';
import { openEnginePhone, pbxLog, publishVoicemail, startPbx, stopPbx } from './pbx';

const WATCHED = [
  { id: 'c-bob', name: 'Bob Desk', number: '2002' },
  { id: 'c-dave', name: 'Dave Desk', number: '2004' },
  { id: 'c-erin', name: 'Erin Desk', number: '2005' },
];

let browser: Browser;
let alice: Phone;
let bob: Phone;
let carol: Phone;

beforeAll(async () => {
  browser = await launchBrowser();
  const alicePage = await openEnginePhone(browser, {
    sip_contacts: JSON.stringify(WATCHED),
    sip_call_history: '[]',
    sip_watched_lines: JSON.stringify(WATCHED.map((contact) => contact.id)),
    sip_voicemail_number: '2003',
  });
  [alice, bob, carol] = await Promise.all([
    registerForCalls({ ...alicePage, extension: '2001' }),
    openRegisteredPhone(browser, '2002'),
    openRegisteredPhone(browser, '2003'),
  ]);
}, 90_000);

afterAll(async () => {
  publishVoicemail('2001', 0);
  await Promise.all([alice, bob, carol].filter(Boolean).map(closePhone));
  await browser?.close();
});

// A journey that failed half-way leaves no call behind for the next one.
afterEach(async () => {
  for (const phone of [alice, bob, carol]) await act(phone, 'hangupCall');
  for (const phone of [alice, bob, carol]) await waitForCallState(phone, 'Idle');
});

const tab = (page: Page, name: string) =>
  page.getByRole('navigation').getByRole('button', { name }).click();

/** Milliseconds until the element that `find` names is visible, failing after `timeout`. */
async function msUntilShown(find: () => ReturnType<Page['getByRole']>, timeout = 5000) {
  const start = Date.now();
  await find().first().waitFor({ state: 'visible', timeout });
  return Date.now() - start;
}

/** Bob's lamp on Alice's Contacts screen. */
const bobsLamp = (name: string) => () =>
  alice.page
    .getByRole('region', { name: 'Contacts' })
    .getByRole('button', { name: /Bob Desk/ })
    .getByRole('img', { name, exact: true });

describe('voicemail waiting', () => {
  it('shows a published count of 2 within 2 s and clears it at 0', async () => {
    await tab(alice.page, 'Keypad');
    publishVoicemail('2001', 2);
    const shown = await msUntilShown(() =>
      alice.page.getByRole('button', { name: 'Voicemail, 2 new messages' }),
    );
    expect(shown).toBeLessThan(2000);
    await expect(alice.page.getByTestId('voicemail-badge').textContent()).resolves.toBe('2');
    publishVoicemail('2001', 0);
    const cleared = await msUntilShown(() =>
      alice.page.getByRole('button', { name: 'Voicemail', exact: true }),
    );
    expect(cleared).toBeLessThan(2000);
    expect(await alice.page.getByTestId('voicemail-badge').count()).toBe(0);
  });

  it('calls the voicemail number when "1" is held', async () => {
    await tab(alice.page, 'Keypad');
    const one = alice.page.getByRole('button', { name: /^1( |$)/ });
    await one.hover();
    await alice.page.mouse.down();
    await alice.page.waitForTimeout(700);
    await alice.page.mouse.up();
    await waitForCallState(carol, 'Incoming');
    await act(alice, 'hangupCall');
    await Promise.all([waitForCallState(alice, 'Idle'), waitForCallState(carol, 'Idle')]);
  });
});

describe('line status', () => {
  it("shows Bob's line idle, ringing, on a call and idle again, each within 2 s", async () => {
    await tab(alice.page, 'Contacts');
    expect(await msUntilShown(bobsLamp('Line idle'))).toBeLessThan(2000);
    // Each from the moment the line's own phone shows the change.
    await act(carol, 'makeCall', '2002');
    await waitForCallState(bob, 'Incoming');
    expect(await msUntilShown(bobsLamp('Line ringing'))).toBeLessThan(2000);
    await act(bob, 'answerCall');
    await waitForCallState(bob, 'Active');
    expect(await msUntilShown(bobsLamp('Line on a call'))).toBeLessThan(2000);
    await act(carol, 'hangupCall');
    await waitForCallState(bob, 'Ended');
    expect(await msUntilShown(bobsLamp('Line idle'))).toBeLessThan(2000);
    await Promise.all([waitForCallState(bob, 'Idle'), waitForCallState(carol, 'Idle')]);
  });

  it('lets Alice pick up a call ringing at Bob and talk to the caller, while Bob stops ringing', async () => {
    await tab(alice.page, 'Contacts');
    await act(carol, 'makeCall', '2002');
    await waitForCallState(bob, 'Incoming');
    await alice.page
      .getByRole('region', { name: 'Contacts' })
      .getByRole('button', { name: 'Pick Up' })
      .click({ timeout: 5000 });
    await Promise.all([waitForCallState(alice, 'Active'), waitForCallState(carol, 'Active')]);
    await waitForCallState(bob, 'Idle');
    expect(await phoneState(carol)).toMatchObject({ callerNumber: '2001' });
    expect(await phoneState(alice)).toMatchObject({ callerNumber: '2003' });
    await expect.poll(() => energyHeard(alice), { timeout: 10_000 }).toBeGreaterThan(0);
    await expect.poll(() => energyHeard(carol), { timeout: 10_000 }).toBeGreaterThan(0);
    await act(carol, 'hangupCall');
    await waitForCallState(alice, 'Idle');
  });

  it('shows the lamp beside the number in Recents', async () => {
    await tab(alice.page, 'Recents');
    await act(alice, 'makeCall', '2002');
    await waitForCallState(bob, 'Incoming');
    await act(alice, 'hangupCall');
    await waitForCallState(alice, 'Idle');
    await alice.page
      .getByRole('region', { name: 'Recents' })
      .getByRole('button', { name: /Bob Desk/ })
      .getByRole('img', { name: 'Line idle' })
      .first()
      .waitFor({ timeout: 5000 });
  });
});

describe('a hundred watched lines', () => {
  it('are one subscription each, sent spread over time rather than at once', async () => {
    const desks = Array.from({ length: 100 }, (_, i) => ({
      id: `c-desk-${i}`,
      name: `Desk ${2100 + i}`,
      number: String(2100 + i),
    }));
    const subscribes = () => pbxLog().match(/SUBSCRIBE dialog from 2006 /g)?.length ?? 0;
    const watcher = await openEnginePhone(browser, {
      sip_contacts: JSON.stringify(desks),
      sip_call_history: '[]',
      sip_watched_lines: JSON.stringify(desks.map((desk) => desk.id)),
    });
    try {
      await registerForCalls({ ...watcher, extension: '2006' });
      // A burst would have sent them all by now; they go out one every 100 ms.
      await watcher.page.waitForTimeout(2000);
      expect(subscribes()).toBeGreaterThan(0);
      expect(subscribes()).toBeLessThan(60);
      await expect.poll(subscribes, { timeout: 30_000 }).toBe(100);
      await watcher.page.getByRole('navigation').getByRole('button', { name: 'Contacts' }).click();
      await watcher.page
        .getByRole('region', { name: 'Contacts' })
        .getByRole('img', { name: 'Line idle' })
        .first()
        .waitFor({ timeout: 5000 });
      // Nothing more is asked of the PBX than those hundred until their refreshes are due.
      await watcher.page.waitForTimeout(3000);
      expect(subscribes()).toBe(100);
    } finally {
      await closePhone({ ...watcher, extension: '2006' });
    }
  }, 90_000);
});

describe('the PBX going away', () => {
  it('brings the lamps and the count back after a restart, by themselves', async () => {
    publishVoicemail('2001', 2);
    await tab(alice.page, 'Contacts');
    await bobsLamp('Line idle')().waitFor({ timeout: 5000 });
    stopPbx();
    await bobsLamp('Line idle')().waitFor({ state: 'detached', timeout: 15_000 });
    startPbx();
    await bobsLamp('Line idle')().waitFor({ timeout: 30_000 });
    await tab(alice.page, 'Keypad');
    await alice.page
      .getByRole('button', { name: 'Voicemail, 2 new messages' })
      .waitFor({ timeout: 5000 });
  }, 60_000);

  it('meets a PBX without the packages with one note and no repeated requests', async () => {
    stopPbx();
    startPbx({ TALVERA_PBX_PRESENCE: 'off' });
    try {
      await tab(alice.page, 'Settings');
      const note = alice.page.getByText('Line status is not offered by your PBX');
      await note.waitFor({ timeout: 30_000 });
      // Long enough for any retry or further contact to show in the log.
      await alice.page.waitForTimeout(5000);
      const subscribes = (event: string) =>
        pbxLog().match(new RegExp(`SUBSCRIBE ${event} from 2001 `, 'g'))?.length ?? 0;
      expect(subscribes('dialog')).toBe(1);
      expect(subscribes('message-summary')).toBe(1);
      expect(await note.count()).toBe(1);
      expect(await alice.page.getByRole('alert').count()).toBe(0);
    } finally {
      stopPbx();
      startPbx();
    }
  }, 60_000);
});
