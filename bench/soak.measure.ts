// Soak: many calls in a row between two app phones (2007 and 2008) in the built UI, with each
// page's JavaScript event listeners, DOM nodes and JS heap read after a full garbage collection
// every 10 calls. What a finished call leaves behind shows up as growth. Run with bench/soak.
import { afterAll, beforeAll, it } from 'vitest';
import type { Browser, CDPSession } from 'playwright-core';
import { launchBrowser } from '../e2e/browser';
import {
  act,
  closePhone,
  openRegisteredPhone,
  waitForCallState,
  type Phone,
} from '../e2e/callPhones';

const CALLS = Number(process.env.SOAK_CALLS ?? 100);
const EVERY = 10;
/** The calls after which the pages are taken as warmed up: growth is counted from there. */
const WARM_UP = Math.min(EVERY, CALLS);

let browser: Browser;
let phones: [Phone, Phone];

beforeAll(async () => {
  browser = await launchBrowser();
  phones = await Promise.all([
    openRegisteredPhone(browser, '2007'),
    openRegisteredPhone(browser, '2008'),
  ]);
  await Promise.all(phones.map(seedHistory));
}, 60_000);

afterAll(async () => {
  await Promise.all((phones ?? []).map(closePhone));
  await browser?.close();
});

/**
 * A history of earlier calls like the soak's (answered, in turn out and in, with a duration), more
 * than the Recents list draws: the rows each soak call adds then replace drawn rows of the same
 * make, instead of filling the list or changing its rows' size, which would count as growth.
 */
async function seedHistory(phone: Phone): Promise<void> {
  await phone.page.evaluate(() => {
    const history = Array.from({ length: 100 }, (_, i) => ({
      id: `h-seed-${i}`,
      name: `Earlier caller ${i}`,
      number: String(3000 + i),
      type: i % 2 === 0 ? ('outgoing' as const) : ('incoming' as const),
      timestamp: '09:00',
      duration: 1,
    }));
    window.__talveraEngine!.store.update({ history });
  });
}

interface Counters {
  listeners: number;
  nodes: number;
  heapBytes: number;
}

/** The page's counters once everything unreachable is collected. */
async function counters(cdp: CDPSession): Promise<Counters> {
  // Twice: objects freed by the first collection's finalizers go in the second.
  await cdp.send('HeapProfiler.collectGarbage');
  await cdp.send('HeapProfiler.collectGarbage');
  const dom = await cdp.send('Memory.getDOMCounters');
  const heap = await cdp.send('Runtime.getHeapUsage');
  return { listeners: dom.jsEventListeners, nodes: dom.nodes, heapBytes: heap.usedSize };
}

/**
 * Waits until the phone's call has been answered and talked a second: every history entry then
 * carries a duration, so the Recents rows it draws are alike.
 */
async function talkASecond(phone: Phone): Promise<void> {
  await waitForCallState(phone, 'Active');
  await phone.page.waitForFunction(() => window.__talveraEngine!.store.state.callDuration >= 1);
}

/**
 * One answered call of a second. The caller and the side that hangs up take turns, so that over four calls
 * each phone has called, answered, hung up and been hung up on.
 */
async function oneCall(index: number): Promise<void> {
  const [caller, callee] = index % 2 === 0 ? phones : [phones[1], phones[0]];
  const hangsUp = Math.floor(index / 2) % 2 === 0 ? caller : callee;
  await act(caller, 'makeCall', callee.extension);
  await waitForCallState(callee, 'Incoming');
  await act(callee, 'answerCall');
  await Promise.all([caller, callee].map(talkASecond));
  await act(hangsUp, 'hangupCall');
  await Promise.all(phones.map((phone) => waitForCallState(phone, 'Idle')));
}

/**
 * The test recording of e2e/callPhones keeps every peer connection and played element; it is let
 * go after each call so that only what the app itself keeps is counted.
 */
async function forgetRecordedMedia(phone: Phone): Promise<void> {
  await phone.page.evaluate(() => {
    window.__peerConnections.length = 0;
    window.__mediaPlays.length = 0;
    window.__toneContexts.length = 0;
  });
}

interface Row {
  calls: number;
  /** One per phone, in the order of `phones`. */
  counts: Counters[];
}

const mb = (bytes: number) => `${(bytes / 1024 / 1024).toFixed(2)} MB`;
const signed = (value: number) => (value > 0 ? `+${value}` : String(value));
const column = (value: number | string, width: number) => String(value).padStart(width);

/** The table of readings, then each phone's growth from the end of the warm-up to the last call. */
function report(rows: Row[]): string {
  const lines = [`soak, ${CALLS} answered calls between two phones (counters after a full GC):`];
  const heads = phones.map(
    (p) => `${column(`${p.extension} listeners`, 16)} ${column('nodes', 6)} ${column('heap', 9)}`,
  );
  lines.push(`${column('calls', 6)}  ${heads.join('   ')}`);
  for (const { calls, counts } of rows) {
    const cells = counts.map(
      (c) => `${column(c.listeners, 16)} ${column(c.nodes, 6)} ${column(mb(c.heapBytes), 9)}`,
    );
    lines.push(`${column(calls, 6)}  ${cells.join('   ')}`);
  }
  const warm = rows.find((row) => row.calls >= WARM_UP)!;
  const last = rows.at(-1)!;
  const span = last.calls - warm.calls;
  phones.forEach((phone, i) => {
    const growth = (key: keyof Counters) => last.counts[i][key] - warm.counts[i][key];
    const heapPerCall = span > 0 ? `${(growth('heapBytes') / span / 1024).toFixed(1)} KB` : '-';
    lines.push(
      `${phone.extension}, calls ${warm.calls} to ${last.calls}: listeners ${signed(growth('listeners'))}, ` +
        `nodes ${signed(growth('nodes'))}, heap ${heapPerCall} per call`,
    );
  });
  return lines.join('\n');
}

it(`${CALLS} calls: listeners, DOM nodes and heap per ${EVERY} calls`, async () => {
  const sessions = await Promise.all(
    phones.map((phone) => phone.context.newCDPSession(phone.page)),
  );
  const readAll = () => Promise.all(sessions.map(counters));
  const rows: Row[] = [{ calls: 0, counts: await readAll() }];
  for (let index = 0; index < CALLS; index += 1) {
    await oneCall(index);
    await Promise.all(phones.map(forgetRecordedMedia));
    const calls = index + 1;
    if (calls % EVERY === 0 || calls === CALLS) rows.push({ calls, counts: await readAll() });
  }
  console.log(report(rows));
}, 3_600_000);
