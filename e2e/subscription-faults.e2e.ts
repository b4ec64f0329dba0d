// Subscriptions through what real PBXs send: the testbed's scripted notifier (reached through the
// PBX) serves the lines 2090-2099 and the voicemail of 2008, and ends, reorders or garbles what a
// test says; the PBX itself answers 423 when started with a Min-Expires.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from './browser';
import { closePhone, registerForCalls, type Phone } from './callPhones';
import { openEnginePhone, pbxLog, startPbx, stopPbx } from './pbx';

const CONTROL = 'http://127.0.0.1:5091';
const NS = 'urn:ietf:params:xml:ns:dialog-info';

async function control<T = unknown>(path: string, input?: object): Promise<T> {
  const response = await fetch(CONTROL + path, {
    method: input ? 'POST' : 'GET',
    body: input && JSON.stringify(input),
  });
  if (!response.ok) throw new Error(`${path}: ${response.status} ${await response.text()}`);
  return (await response.json()) as T;
}

const dialogInfo = (version: number, state: 'full' | 'partial', dialogs = '') =>
  `<?xml version="1.0"?><dialog-info xmlns="${NS}" version="${version}" state="${state}" entity="sip:line@127.0.0.1">${dialogs}</dialog-info>`;
const onCall = (id = 'a') =>
  `<dialog id="${id}" direction="initiator"><state>confirmed</state></dialog>`;
const ringingIn = (id: string, ids: string) =>
  `<dialog id="${id}" ${ids} direction="recipient"><state>early</state><remote><identity>sip:2010@127.0.0.1</identity></remote></dialog>`;
const ended = (id = 'a') => `<dialog id="${id}"><state>terminated</state></dialog>`;
const summary = (count: number, account = 'sip:2008@127.0.0.1') =>
  `Messages-Waiting: ${count ? 'yes' : 'no'}\r\nMessage-Account: ${account}\r\nVoice-Message: ${count}/0 (0/0)\r\n`;

const LINES = Array.from({ length: 10 }, (_, i) => ({
  id: `c-line-${i}`,
  name: `Line ${2090 + i}`,
  number: String(2090 + i),
}));

let browser: Browser;
let phone: Phone;

/** The lamp of a line on the Contacts screen, by its accessible name. */
const lamp = (number: string, name: string) =>
  phone.page
    .getByRole('region', { name: 'Contacts' })
    .getByRole('button', { name: new RegExp(`Line ${number}`) })
    .getByRole('img', { name, exact: true });

/** Milliseconds from now until `locator` is visible. */
async function msUntil(locator: ReturnType<Page['getByRole']>, timeout = 10_000) {
  const start = Date.now();
  await locator.first().waitFor({ state: 'visible', timeout });
  return Date.now() - start;
}

const subscribesTo = async (user: string) =>
  (await control<{ user: string; inDialog: boolean }[]>('/subscribes')).filter(
    (entry) => entry.user === user,
  );

beforeAll(async () => {
  await control('/reset', {});
  for (const line of LINES)
    await control('/state', { user: line.number, body: dialogInfo(0, 'full') });
  await control('/state', { user: '2008', body: summary(3) });
  browser = await launchBrowser();
  const page = await openEnginePhone(browser, {
    sip_contacts: JSON.stringify(LINES),
    sip_call_history: '[]',
    sip_watched_lines: JSON.stringify(LINES.map((line) => line.id)),
    sip_pickup_code: '*8',
  });
  phone = await registerForCalls({ ...page, extension: '2008' });
  await phone.page.getByRole('navigation').getByRole('button', { name: 'Contacts' }).click();
  await lamp('2099', 'Line idle').waitFor({ timeout: 20_000 });
}, 60_000);

afterAll(async () => {
  if (phone) await closePhone(phone);
  await browser?.close();
});

describe('a notifier that ends the subscription', () => {
  it.each([
    ['deactivated', '2090'],
    ['timeout', '2091'],
    ['probation;retry-after=1', '2092'],
    ['giveup;retry-after=1', '2093'],
  ])('with %s: the lamp is right again within 2 s of the next state', async (reason, line) => {
    await control('/state', { user: line, body: dialogInfo(0, 'full', onCall()) });
    const before = (await subscribesTo(line)).length;
    await control('/notify', { user: line, state: `terminated;reason=${reason}` });
    // The next state at the PBX is the one that answers our new SUBSCRIBE.
    await expect
      .poll(async () => (await subscribesTo(line)).length, { timeout: 5_000 })
      .toBe(before + 1);
    expect(await msUntil(lamp(line, 'Line on a call'))).toBeLessThan(2000);
  });

  it.each([
    ['rejected', '2094'],
    ['noresource', '2095'],
    ['invariant', '2096'],
  ])('with %s: the lamp shows it stopped, and nothing more is asked', async (reason, line) => {
    const before = (await subscribesTo(line)).length;
    await control('/notify', { user: line, state: `terminated;reason=${reason}` });
    expect(await msUntil(lamp(line, 'Line status stopped'))).toBeLessThan(2000);
    await phone.page.waitForTimeout(1500);
    expect(await subscribesTo(line)).toHaveLength(before);
  });

  it('brings the voicemail count back after an end, and ignores a summary for another account', async () => {
    await phone.page.getByRole('navigation').getByRole('button', { name: 'Keypad' }).click();
    const count = (n: number) =>
      phone.page.getByRole('button', { name: `Voicemail, ${n} new messages` });
    await count(3).waitFor({ timeout: 10_000 });
    await control('/state', { user: '2008', body: summary(4) });
    await control('/notify', { user: '2008', state: 'terminated;reason=timeout' });
    expect(await msUntil(count(4))).toBeLessThan(2000);
    await control('/notify', {
      user: '2008',
      state: 'active;expires=600',
      body: summary(9, 'sip:2001@127.0.0.1'),
    });
    await phone.page.waitForTimeout(500);
    expect(await count(4).count()).toBe(1);
    await phone.page.getByRole('navigation').getByRole('button', { name: 'Contacts' }).click();
  });
});

describe('dialog-info', () => {
  it('follows partial state, asks for full state after a gap, and ignores an older version', async () => {
    const line = '2097';
    const notify = (body: string) =>
      control('/notify', { user: line, state: 'active;expires=600', body });
    await notify(dialogInfo(1, 'partial', onCall('a')));
    expect(await msUntil(lamp(line, 'Line on a call'))).toBeLessThan(2000);
    await notify(dialogInfo(2, 'partial', ended('a')));
    expect(await msUntil(lamp(line, 'Line idle'))).toBeLessThan(2000);

    // Version 4 after 2: a gap. The phone refreshes and takes the full state it gets back.
    await control('/state', { user: line, body: dialogInfo(10, 'full', onCall('b')) });
    const refreshes = (await subscribesTo(line)).filter((entry) => entry.inDialog).length;
    await notify(dialogInfo(4, 'partial', onCall('c')));
    await expect
      .poll(async () => (await subscribesTo(line)).filter((entry) => entry.inDialog).length)
      .toBe(refreshes + 1);
    expect(await msUntil(lamp(line, 'Line on a call'))).toBeLessThan(2000);

    // 11 in order; then a late copy of 9 is older than what the lamp shows, and ignored.
    await notify(
      dialogInfo(11, 'partial', ringingIn('r', 'call-id="x1" local-tag="l" remote-tag="r"')),
    );
    expect(await msUntil(lamp(line, 'Line ringing'))).toBeLessThan(2000);
    await notify(dialogInfo(9, 'partial', ended('r')));
    await phone.page.waitForTimeout(500);
    expect(await lamp(line, 'Line ringing').count()).toBe(1);
  });

  it("keeps CR/LF in a ringing call's identifiers out of our INVITE", async () => {
    const line = '2098';
    await phone.page.evaluate(() => {
      const sent: string[] = [];
      (window as unknown as { __sentFrames: string[] }).__sentFrames = sent;
      const send = WebSocket.prototype.send;
      WebSocket.prototype.send = function (data) {
        if (typeof data === 'string') sent.push(data);
        return send.call(this, data);
      };
    });
    const ids = 'call-id="c1&#13;&#10;X-Evil: 1" local-tag="l&#10;X-Evil: 2" remote-tag="r"';
    await control('/notify', {
      user: line,
      state: 'active;expires=600',
      body: dialogInfo(1, 'full', ringingIn('r', ids)),
    });
    await lamp(line, 'Line ringing').waitFor({ timeout: 5000 });
    await phone.page
      .getByRole('region', { name: 'Contacts' })
      .getByRole('listitem')
      .filter({ hasText: `Line ${line}` })
      .getByRole('button', { name: 'Pick Up' })
      .click({ timeout: 15_000 });
    const invite = async () =>
      (await phone.page.evaluate(() =>
        (window as unknown as { __sentFrames: string[] }).__sentFrames.find((frame) =>
          frame.startsWith('INVITE '),
        ),
      )) ?? '';
    await expect.poll(invite, { timeout: 5000 }).toMatch(/^INVITE sip:\*82098@/);
    const headers = (await invite()).split('\r\n\r\n')[0];
    expect(headers).not.toMatch(/X-Evil|^Replaces:/im);
    await phone.page.evaluate(() => window.__talveraEngine!.getApi().hangupCall());
  });
});

describe('a PBX that asks for a longer Expires', () => {
  it('gets one SUBSCRIBE with the longer Expires per line', async () => {
    const watcher = await openEnginePhone(browser, {
      sip_contacts: JSON.stringify([
        { id: 'c-2002', name: 'Desk 2002', number: '2002' },
        { id: 'c-2003', name: 'Desk 2003', number: '2003' },
      ]),
      sip_call_history: '[]',
      sip_watched_lines: JSON.stringify(['c-2002', 'c-2003']),
    });
    stopPbx();
    startPbx({ TALVERA_PBX_MIN_EXPIRES: '1200' });
    try {
      await registerForCalls({ ...watcher, extension: '2007' });
      await watcher.page.getByRole('navigation').getByRole('button', { name: 'Contacts' }).click();
      await watcher.page
        .getByRole('region', { name: 'Contacts' })
        .getByRole('img', { name: 'Line idle' })
        .nth(1)
        .waitFor({ timeout: 15_000 });
      await watcher.page.waitForTimeout(2000);
      for (const line of ['2002', '2003']) {
        const sent = pbxLog().match(
          new RegExp(`SUBSCRIBE dialog from 2007 to ${line} expires \\d+`, 'g'),
        );
        expect(sent?.map((entry) => entry.split(' ').at(-1))).toEqual(['600', '1200']);
      }
    } finally {
      await closePhone({ ...watcher, extension: '2007' });
      stopPbx();
      startPbx();
    }
  }, 60_000);
});
