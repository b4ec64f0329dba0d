// How fast a call that can no longer be carried ends, and how fast a call gets a working dialog back
// after the PBX restarts. Two app phones (2005 calling 2006) in the built UI. Run with bench/calls.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from '../e2e/browser';
import {
  act,
  closePhone,
  openRegisteredPhone,
  reachedAt,
  rtpCounts,
  waitForCallState,
  type Phone,
} from '../e2e/callPhones';
import { startPbx, stopPbx } from '../e2e/pbx';
import { median } from './stats';

const RUNS = 5;
const CRASH_RUNS = 3;

let browser: Browser;

beforeAll(async () => {
  browser = await launchBrowser();
}, 60_000);

afterAll(async () => {
  await browser?.close();
});

const spread = (values: number[]) =>
  `median ${median(values).toFixed(0)} ms (min ${Math.min(...values).toFixed(0)}, max ${Math.max(...values).toFixed(0)})`;

async function connect(caller: Phone, callee: Phone): Promise<void> {
  await act(caller, 'makeCall', callee.extension);
  await waitForCallState(callee, 'Incoming');
  await act(callee, 'answerCall');
  await Promise.all([waitForCallState(caller, 'Active'), waitForCallState(callee, 'Active')]);
  await expect.poll(async () => (await rtpCounts(caller)).received).toBeGreaterThan(0);
}

it('forced media failure → "Idle"', async () => {
  const closed: number[] = [];
  const [caller, callee] = await Promise.all([
    openRegisteredPhone(browser, '2005'),
    openRegisteredPhone(browser, '2006'),
  ]);
  for (let run = 0; run < RUNS; run += 1) {
    await connect(caller, callee);
    // The far end's media close without a BYE: its side of DTLS says so.
    const at = await callee.page.evaluate(() => {
      window.__peerConnections.at(-1)!.close();
      return Date.now();
    });
    closed.push((await reachedAt(caller, 'Idle', at)) - at);
    await act(callee, 'hangupCall');
    await waitForCallState(callee, 'Idle');
  }
  await Promise.all([caller, callee].map(closePhone));

  // The far end's page crashes: nothing is said, the connection times out.
  const crashed: number[] = [];
  for (let run = 0; run < CRASH_RUNS; run += 1) {
    const farBrowser = await launchBrowser();
    const [near, far] = await Promise.all([
      openRegisteredPhone(browser, '2005'),
      openRegisteredPhone(farBrowser, '2006'),
    ]);
    await connect(near, far);
    const devtools = await far.context.newCDPSession(far.page);
    const at = Date.now();
    void devtools.send('Page.crash').catch(() => undefined);
    crashed.push((await reachedAt(near, 'Idle', at)) - at);
    await closePhone(near);
    await farBrowser.close();
  }
  console.log(
    [
      'a call whose media die → "Idle" (includes the 1200 ms of "Ended"):',
      `  far end closes its media, no BYE (${RUNS} runs)   ${spread(closed)}`,
      `  far end's page crashes (${CRASH_RUNS} runs)             ${spread(crashed)}`,
    ].join('\n'),
  );
  expect(crashed).toHaveLength(CRASH_RUNS);
});

it('PBX back → a working dialog', async () => {
  const [caller, callee] = await Promise.all([
    openRegisteredPhone(browser, '2005'),
    openRegisteredPhone(browser, '2006'),
  ]);
  const first: number[] = [];
  const both: number[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    await connect(caller, callee);
    const lines = [caller, callee].map((phone) => phone.console.length);
    stopPbx();
    startPbx();
    const back = Date.now();
    // Working: a re-INVITE on a new connection went through and was answered.
    const refreshed = () =>
      [caller, callee].filter((phone, i) =>
        phone.console.slice(lines[i]).includes('SIP Context: Call refreshed.'),
      ).length;
    await expect.poll(refreshed, { timeout: 30_000, interval: 20 }).toBeGreaterThan(0);
    first.push(Date.now() - back);
    await expect.poll(refreshed, { timeout: 30_000, interval: 20 }).toBe(2);
    both.push(Date.now() - back);
    await act(caller, 'hangupCall');
    await Promise.all([waitForCallState(caller, 'Idle'), waitForCallState(callee, 'Idle')]);
  }
  await Promise.all([caller, callee].map(closePhone));
  console.log(
    [
      `PBX listening again → a working dialog (${RUNS} runs; includes the reconnect back-off):`,
      `  first re-INVITE answered      ${spread(first)}`,
      `  both ends' re-INVITE answered ${spread(both)}`,
    ].join('\n'),
  );
  expect(both).toHaveLength(RUNS);
});
