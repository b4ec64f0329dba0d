// The UI at scale: 10,000 contacts and the history at its cap, against the seed data in the same
// run, and the same again with 100 colleagues' lines watched whose lamps change ten times a second.
// Each figure is the median of its runs. Run with bench/scale.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { APP_URL, launchBrowser } from '../e2e/browser';
import { HISTORY_LIMIT } from '../ui/engine/history';
import type { Contact, HistoryEntry } from '../ui/engine/types';
import { median } from './stats';

const CONTACTS = 10_000;
const STARTS = 5;
const ROUNDS = 20;
const CALL_SECONDS = 10;
const WATCHED_LINES = 100;
const LAMP_CHANGE_MS = 100;

declare global {
  interface Window {
    __shellShownAt?: number;
    __frameDelays: number[];
  }
}

/** A reproducible address book and a full history whose numbers are partly the contacts'. */
function scaleData(): Record<string, string> {
  const first = ['Ava', 'Ben', 'Cleo', 'Dev', 'Eli', 'Fay', 'Gus', 'Hana', 'Ivo', 'Jun'];
  const last = ['Stone', 'Reyes', 'Okafor', 'Lind', 'Marsh', 'Khan', 'Sato', 'Brook'];
  const contacts: Contact[] = Array.from({ length: CONTACTS }, (_, i) => ({
    id: `c-${1_700_000_000_000 + i}`,
    name: `${first[(i * 7) % first.length]} ${last[(i * 3) % last.length]} ${i}`,
    number: `+880 17${String(10_000_000 + ((i * 7919) % 90_000_000)).padStart(8, '0')}`,
    ...(i % 4 === 0 ? { email: `person${i}@example.org` } : {}),
  }));
  const types = ['incoming', 'outgoing', 'missed'] as const;
  const history: HistoryEntry[] = Array.from({ length: HISTORY_LIMIT }, (_, i) => ({
    id: `h-${1_700_000_000_000 - i}`,
    name: `Caller ${i}`,
    // Every other call is from a contact, written in the national form.
    number:
      i % 2 ? `0${contacts[(i * 13) % CONTACTS].number.replace(/\D/g, '').slice(3)}` : `55${i}`,
    type: types[i % 3],
    timestamp: '10:24 AM',
    ...(i % 3 !== 2 ? { duration: 30 + (i % 90) } : {}),
  }));
  return {
    sip_contacts: JSON.stringify(contacts),
    sip_call_history: JSON.stringify(history),
  };
}

/** The scale data with 100 colleagues' extensions among the contacts, each line watched. */
function watchedLinesData(): Record<string, string> {
  const data = scaleData();
  const desks: Contact[] = Array.from({ length: WATCHED_LINES }, (_, i) => ({
    id: `c-desk-${i}`,
    name: `Desk ${2100 + i}`,
    number: String(2100 + i),
  }));
  const contacts = [...(JSON.parse(data.sip_contacts) as Contact[]), ...desks];
  return {
    ...data,
    sip_contacts: JSON.stringify(contacts),
    sip_watched_lines: JSON.stringify(desks.map((desk) => desk.id)),
  };
}

/** Plays the PBX's notifications: every `LAMP_CHANGE_MS` one watched line changes its lamp. */
function changeLampsMeanwhile(everyMs: number) {
  const presence = window.__talveraEngine!.presence.store;
  const ids = presence.state.watchedLines;
  const statuses = ['idle', 'ringing', 'busy'] as const;
  let change = 0;
  setInterval(() => {
    change += 1;
    const status = statuses[change % statuses.length];
    presence.setLine(ids[change % ids.length], { status, ringing: null });
  }, everyMs);
}

/** A mock account that registers at start, so a call runs without a PBX. */
const MOCK_ACCOUNT = {
  sip_config: JSON.stringify({
    username: '2003',
    domain: 'bench.test',
    websocketUrl: 'mock://bench',
  }),
  sip_auto_register: 'true',
  sip_legacy_resets_done: 'true',
};

/** In every document: the time the tab bar is first painted, and the delay from an input to the next frame. */
function installProbes() {
  const afterNextFrame = (then: () => void) =>
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = then;
      channel.port2.postMessage(null);
    });
  window.__frameDelays = [];
  new MutationObserver((_, observer) => {
    if (!document.querySelector('nav')) return;
    observer.disconnect();
    afterNextFrame(() => (window.__shellShownAt = performance.now()));
  }).observe(document, { childList: true, subtree: true });
  for (const type of ['click', 'keydown']) {
    window.addEventListener(
      type,
      (event) => {
        const input = event.timeStamp;
        afterNextFrame(() => window.__frameDelays.push(performance.now() - input));
      },
      true,
    );
  }
}

interface Figures {
  start: number;
  addContact: number;
  tabSwitch: number;
  digit: number;
  callBusy: number;
  cardsInDom: number;
}

let browser: Browser;
const results: Record<'seed' | 'scale' | 'lines', Figures | undefined> = {
  seed: undefined,
  scale: undefined,
  lines: undefined,
};

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function frameDelays(page: Page, run: () => Promise<void>): Promise<number[]> {
  await page.evaluate(() => (window.__frameDelays = []));
  await run();
  await page.waitForTimeout(100);
  return page.evaluate(() => window.__frameDelays);
}

async function measure(stored: Record<string, string>, lampsChange = false): Promise<Figures> {
  const context = await browser.newContext({ viewport: { width: 400, height: 800 } });
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, stored);
  await context.addInitScript(installProbes);
  const page = await context.newPage();
  const shellShown = async () => {
    await page.waitForFunction(() => window.__shellShownAt !== undefined, null, {
      timeout: 60_000,
    });
    return page.evaluate(() => window.__shellShownAt!);
  };

  const starts: number[] = [];
  await page.goto(`${APP_URL}?engine-test-handle`);
  await shellShown(); // the first start stores the data and warms the cache
  for (let run = 0; run < STARTS; run += 1) {
    await page.reload();
    starts.push(await shellShown());
  }
  await page.waitForFunction(
    () => window.__talveraEngine?.store.state.registrationState === 'Registered',
    null,
    { timeout: 30_000 },
  );

  if (lampsChange) await page.evaluate(changeLampsMeanwhile, LAMP_CHANGE_MS);
  const tab = (name: string) => page.getByRole('navigation').getByRole('button', { name });
  await tab('Contacts').click();
  await page.waitForTimeout(500);
  const cardsInDom = await page.locator('.list-card').count();
  const adds: number[] = [];
  for (let run = 0; run < ROUNDS; run += 1) {
    adds.push(
      await page.evaluate(
        (i) =>
          new Promise<number>((resolve) => {
            const start = performance.now();
            window.__talveraEngine!.getApi().addContact(`Bench Contact ${i}`, `99${i}`);
            requestAnimationFrame(() => {
              const channel = new MessageChannel();
              channel.port1.onmessage = () => resolve(performance.now() - start);
              channel.port2.postMessage(null);
            });
          }),
        run,
      ),
    );
  }

  const switches: number[] = [];
  for (let round = 0; round < ROUNDS / 4; round += 1) {
    for (const name of ['Recents', 'Settings', 'Contacts', 'Keypad']) {
      switches.push(...(await frameDelays(page, () => tab(name).click())));
      await page.waitForTimeout(300);
    }
  }

  const digits: number[] = [];
  await page.getByRole('textbox', { name: 'Phone number' }).focus();
  for (let run = 0; run < ROUNDS; run += 1) {
    digits.push(...(await frameDelays(page, () => page.keyboard.press(String((run * 3) % 10)))));
  }
  await page.evaluate(() => window.__talveraEngine!.getApi().setCurrentNumber(''));

  await page.evaluate(() => window.__talveraEngine!.getApi().makeCall('2002'));
  await page.waitForFunction(() => window.__talveraEngine!.store.state.callState === 'Active');
  await page.waitForTimeout(1500); // the Call screen has slid in
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busySeconds = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    return metrics.find((metric) => metric.name === 'TaskDuration')!.value;
  };
  const busyBefore = await busySeconds();
  const wallBefore = Date.now();
  await page.waitForTimeout(CALL_SECONDS * 1000);
  const callBusy = (await busySeconds()) - busyBefore;
  const callWall = (Date.now() - wallBefore) / 1000;
  await page.evaluate(() => window.__talveraEngine!.getApi().hangupCall());
  await context.close();

  return {
    start: median(starts),
    addContact: median(adds),
    tabSwitch: median(switches),
    digit: median(digits),
    callBusy: (100 * callBusy) / callWall,
    cardsInDom,
  };
}

it('seed data', async () => {
  results.seed = await measure(MOCK_ACCOUNT);
  expect(results.seed.start).toBeGreaterThan(0);
});

it(`${CONTACTS.toLocaleString('en')} contacts and ${HISTORY_LIMIT.toLocaleString('en')} calls`, async () => {
  results.scale = await measure({ ...MOCK_ACCOUNT, ...scaleData() });
  expect(results.scale.start).toBeGreaterThan(0);
});

it(`the same with ${WATCHED_LINES} watched lines, lamps changing`, async () => {
  results.lines = await measure({ ...MOCK_ACCOUNT, ...watchedLinesData() }, true);
  expect(results.lines.start).toBeGreaterThan(0);

  const { seed, scale, lines } = results;
  const rows: [string, keyof Figures, (value: number) => string, string][] = [
    ['start → shell shown', 'start', (v) => `${(v / 1000).toFixed(3)} s`, '≤ 1.550 s'],
    ['addContact → next frame', 'addContact', (v) => `${v.toFixed(1)} ms`, '≤ 50 ms'],
    ['tab switch → next frame', 'tabSwitch', (v) => `${v.toFixed(1)} ms`, '≤ 50 ms'],
    ['typed digit → next frame', 'digit', (v) => `${v.toFixed(1)} ms`, '≤ 16 ms'],
    ['main thread busy in a call', 'callBusy', (v) => `${v.toFixed(1)} %`, '≤ 5 %'],
    ['contact cards in the DOM', 'cardsInDom', (v) => String(v), ''],
  ];
  const pad = (text: string, width: number) => text.padEnd(width);
  console.log(
    [
      `medians (starts: ${STARTS}, other figures: ${ROUNDS} each, call: ${CALL_SECONDS} s)`,
      `${pad('', 30)}${pad('seed data', 14)}${pad('scale', 14)}${pad(`+${WATCHED_LINES} lines`, 14)}target at scale`,
      ...rows.map(
        ([label, key, show, target]) =>
          `${pad(label, 30)}${pad(show(seed![key]), 14)}${pad(show(scale![key]), 14)}${pad(show(lines[key]), 14)}${target}`,
      ),
    ].join('\n'),
  );
});
