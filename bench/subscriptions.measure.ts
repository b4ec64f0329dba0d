// 100 watched lines on the local PBX through its faults: the phone's first start, a PBX restart,
// and a PBX that answers every SUBSCRIBE for less than 1200 s with 423 (Min-Expires 1200). For
// each: the most SUBSCRIBEs the phone sent in any one second, how many it sent, and the time from
// the PBX's (re)start until every lamp shows the line's state again. Run with bench/subscriptions.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser, Page } from 'playwright-core';
import { launchBrowser } from '../e2e/browser';
import { closePhone, registerForCalls, type Phone } from '../e2e/callPhones';
import { openEnginePhone, startPbx, stopPbx } from '../e2e/pbx';

const LINES = 100;
const RIGHT_AGAIN_TIMEOUT_MS = 120_000;

declare global {
  interface Window {
    __subscribesSent: number[];
  }
}

let browser: Browser;
let phone: Phone;
const rows: string[] = [];

/** Notes when each SUBSCRIBE leaves the page (ms since epoch); kept across new connections. */
function recordSubscribes() {
  window.__subscribesSent = [];
  const send = WebSocket.prototype.send;
  WebSocket.prototype.send = function (data) {
    if (
      typeof data === 'string' &&
      data.startsWith('SUBSCRIBE ') &&
      /\r\nEvent: dialog/i.test(data)
    ) {
      window.__subscribesSent.push(Date.now());
    }
    return send.call(this, data);
  };
}

/** Waits until all lines show a known state; resolves with when that was (ms since epoch). */
function allLampsRight(page: Page): Promise<number> {
  return page.evaluate(
    ({ count, timeout }) =>
      new Promise<number>((resolve, reject) => {
        const start = Date.now();
        const check = () => {
          const lines = Object.values(window.__talveraEngine!.presence.store.state.lines);
          const right = lines.filter((line) => line.status === 'idle').length;
          if (right === count) resolve(Date.now());
          else if (Date.now() - start > timeout)
            reject(new Error(`${right} of ${count} lamps right`));
          else setTimeout(check, 20);
        };
        check();
      }),
    { count: LINES, timeout: RIGHT_AGAIN_TIMEOUT_MS },
  );
}

/** The most of `times` that fall into any one second. */
function mostInOneSecond(times: number[]): number {
  let most = 0;
  for (let first = 0, last = 0; last < times.length; last++) {
    while (times[last] - times[first] >= 1000) first++;
    most = Math.max(most, last - first + 1);
  }
  return most;
}

async function measure(label: string, since: number, settle: () => Promise<void> = async () => {}) {
  const rightAt = await allLampsRight(phone.page);
  await settle();
  const sent = (await phone.page.evaluate(() => window.__subscribesSent)).filter(
    (at) => at >= since,
  );
  rows.push(
    `${label.padEnd(34)}${String(mostInOneSecond(sent)).padStart(8)}${String(sent.length).padStart(8)}${((rightAt - since) / 1000).toFixed(1).padStart(10)} s`,
  );
  return sent;
}

beforeAll(async () => {
  browser = await launchBrowser();
  const desks = Array.from({ length: LINES }, (_, i) => ({
    id: `c-desk-${i}`,
    name: `Desk ${2100 + i}`,
    number: String(2100 + i),
  }));
  const page = await openEnginePhone(browser, {
    sip_contacts: JSON.stringify(desks),
    sip_call_history: '[]',
    sip_watched_lines: JSON.stringify(desks.map((desk) => desk.id)),
  });
  await page.page.evaluate(recordSubscribes);
  phone = { ...page, extension: '2006' };
}, 60_000);

afterAll(async () => {
  if (phone) await closePhone(phone);
  await browser?.close();
  stopPbx();
  startPbx();
  console.log(
    [`\n${LINES} watched lines               most/s    sent   all lamps right`, ...rows].join('\n'),
  );
});

it('first start', async () => {
  const since = Date.now();
  await registerForCalls(phone);
  const sent = await measure('registration to every lamp', since);
  expect(sent.length).toBeGreaterThanOrEqual(LINES);
});

it('PBX restart', async () => {
  stopPbx();
  startPbx();
  const since = Date.now();
  const sent = await measure('PBX restart to every lamp', since);
  expect(sent.length).toBeGreaterThanOrEqual(LINES);
});

it('423 storm', async () => {
  stopPbx();
  startPbx({ TALVERA_PBX_MIN_EXPIRES: '1200' });
  const since = Date.now();
  // Any SUBSCRIBE sent after the lamps are right would show here: wait a little longer.
  const sent = await measure('restart with 423 to every lamp', since, () =>
    phone.page.waitForTimeout(5_000),
  );
  expect(sent.length).toBeGreaterThanOrEqual(LINES * 2);
});
