// What an established call costs: CPU time per second of call of the desktop host's whole process
// tree, window shown and hidden, beside the far end's in the same run; and the idle CPU and PSS.
// Run with bench/call-cost (virtual display, tray, local PBX, the built UI for the far end).
import { readFileSync } from 'node:fs';
import { afterAll, expect, it } from 'vitest';
import type { Browser as FarBrowser } from 'playwright-core';
import { launchBrowser } from '../e2e/browser';
import {
  act,
  closePhone,
  openRegisteredPhone,
  waitForCallState,
  type Phone,
} from '../e2e/callPhones';
import { pbxAccount } from '../e2e/pbx';
import {
  mainWindow,
  mainWindowBecomes,
  showFromTray,
  startHost,
  stopHost,
  x,
  type Host,
} from '../host/tests/e2e/host';
import {
  measureCpu,
  measureMachineLoad,
  median,
  processTree,
  treePss,
  type CpuUse,
} from './processCpu';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const SAMPLE_MS = Number(process.env.BENCH_SAMPLE_MS ?? 10_000);
/** Time for the page to settle after the window is shown or hidden, before measuring. */
const SETTLE_MS = 3000;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let host: Host | undefined;
let farBrowser: FarBrowser | undefined;
let farEnd: Phone | undefined;

afterAll(async () => {
  if (farEnd) await closePhone(farEnd);
  await farBrowser?.close();
  await stopHost(host);
});

/** The far end's process tree: the headless Chromium this process started. */
function farEndRoot(): number {
  const browser = processTree(process.pid).find((pid) =>
    readFileSync(`/proc/${pid}/cmdline`, 'utf8').split(/[\0 ]/)[0].endsWith('/chromium'),
  );
  if (!browser) throw new Error('the far end browser is not running');
  return browser;
}

interface Sample {
  host: CpuUse;
  farEnd?: CpuUse;
  machine: number;
}

/** CPU use of the host (and the far end, when given) over one sample period. */
async function sample(farRoot?: number): Promise<Sample> {
  const hostCpu = measureCpu(host!.pid);
  const farCpu = farRoot ? measureCpu(farRoot) : undefined;
  const machine = measureMachineLoad();
  await sleep(SAMPLE_MS);
  return { host: hostCpu.stop(), farEnd: farCpu?.stop(), machine: machine.stop() };
}

async function hideWindow(): Promise<void> {
  const windowId = await mainWindow(host!.pid);
  await x('xdotool', 'windowactivate', '--sync', windowId);
  await x('xdotool', 'key', 'alt+F4');
  await mainWindowBecomes(host!.pid, false);
  await sleep(SETTLE_MS);
}

async function showWindow(): Promise<void> {
  await showFromTray(host!.pid);
  await mainWindowBecomes(host!.pid, true);
  await sleep(SETTLE_MS);
}

async function minimizeWindow(): Promise<string> {
  const windowId = await mainWindow(host!.pid);
  await x('xdotool', 'windowminimize', '--sync', windowId);
  await sleep(SETTLE_MS);
  return windowId;
}

async function restoreWindow(windowId: string): Promise<void> {
  await x('xdotool', 'windowactivate', '--sync', windowId);
  await mainWindowBecomes(host!.pid, true);
  await sleep(SETTLE_MS);
}

/** Runs `measure` while the page is detached from the debugger, as in a release build. */
async function detached<T>(measure: () => Promise<T>): Promise<T> {
  const endpoint = host!.browser.wsEndpoint();
  await host!.browser.disconnect();
  try {
    return await measure();
  } finally {
    const puppeteer = (await import('puppeteer-core')).default;
    host!.browser = await puppeteer.connect({ browserWSEndpoint: endpoint, defaultViewport: null });
    host!.page = (await host!.browser.pages()).find((p) => p.url().includes('talvera.localhost'))!;
  }
}

const f = (value: number) => value.toFixed(1).padStart(7);
const figures = (samples: Sample[], of: (s: Sample) => number | undefined) => {
  const values = samples.map(of).filter((v): v is number => v !== undefined);
  return { median: median(values), all: values.map((v) => v.toFixed(0)).join(' ') };
};

function topThreads(samples: Sample[], count = 10): string {
  const sums = new Map<string, number>();
  for (const s of samples) {
    for (const [label, ms] of s.host.byThread) sums.set(label, (sums.get(label) ?? 0) + ms);
  }
  return [...sums]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([label, ms]) => `    ${(ms / samples.length).toFixed(1).padStart(6)}  ${label}`)
    .join('\n');
}

it('CPU per second of an established call, window shown and hidden; idle CPU and PSS', async () => {
  farBrowser = await launchBrowser();
  farEnd = await openRegisteredPhone(farBrowser, '2002');

  host = await startHost({
    // The test build takes engine switches from here; a fake microphone stands in for a real one.
    env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
  });
  await mainWindow(host.pid);
  // The same app with the engine reachable for the benchmark (the host loads the plain address).
  await host.page.goto('http://talvera.localhost/?engine-test-handle');
  await host.page.waitForFunction(() => window.__talveraEngine !== undefined);
  await host.page.evaluate(async (account) => {
    const api = window.__talveraEngine!.getApi();
    api.updateConfig(account);
    await api.registerSip(account);
  }, pbxAccount('2001'));
  await host.page.waitForFunction(
    () => window.__talveraEngine!.store.state.registrationState === 'Registered',
    { timeout: 20_000 },
  );
  await sleep(SETTLE_MS);

  const idleShown: Sample[] = [];
  const idleHidden: Sample[] = [];
  let pss: ReturnType<typeof treePss> | undefined;
  await detached(async () => {
    for (let round = 0; round < ROUNDS; round++) idleShown.push(await sample());
    await hideWindow();
    for (let round = 0; round < ROUNDS; round++) idleHidden.push(await sample());
    pss = treePss(host!.pid);
    await showWindow();
  });

  await host.page.evaluate(() => window.__talveraEngine!.getApi().makeCall('2002'));
  await waitForCallState(farEnd, 'Incoming');
  await act(farEnd, 'answerCall');
  await host.page.waitForFunction(
    () => window.__talveraEngine!.store.state.callState === 'Active',
    { timeout: 20_000 },
  );
  await sleep(SETTLE_MS);

  const farRoot = farEndRoot();
  const callShown: Sample[] = [];
  const callHidden: Sample[] = [];
  const callMinimized: Sample[] = [];
  // What the page is told: a minimised window should leave it hidden, as a closed one does.
  await host.page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __visibility: string[] }).__visibility = seen;
    document.addEventListener('visibilitychange', () => seen.push(document.visibilityState));
  });
  await detached(async () => {
    for (let round = 0; round < ROUNDS; round++) {
      callShown.push(await sample(farRoot));
      await hideWindow();
      callHidden.push(await sample(farRoot));
      await showWindow();
      const windowId = await minimizeWindow();
      callMinimized.push(await sample(farRoot));
      await restoreWindow(windowId);
    }
  });
  const stillActive = await host.page.evaluate(() => window.__talveraEngine!.store.state.callState);
  const visibility = await host.page.evaluate(
    () => (window as unknown as { __visibility: string[] }).__visibility,
  );
  await host.page.evaluate(() => window.__talveraEngine!.getApi().hangupCall());

  const rows: [string, Sample[], string][] = [
    ['Call, window shown (ms CPU per s)', callShown, '<= 100'],
    ['Call, window hidden (ms CPU per s)', callHidden, '<= 60'],
    ['Call, window minimised (ms CPU per s)', callMinimized, ''],
    ['Idle, window shown (ms CPU per s)', idleShown, ''],
    ['Idle, window hidden (ms CPU per s)', idleHidden, '<= 5'],
  ];
  const lines = [
    `medians of ${ROUNDS} samples of ${SAMPLE_MS / 1000} s; far end: a second phone (headless Chromium)`,
    '',
    `${'Figure'.padEnd(38)} ${'Talvera'.padStart(7)} ${'far end'.padStart(7)}  Target`,
  ];
  for (const [name, samples, target] of rows) {
    const far = figures(samples, (s) => s.farEnd?.msPerSecond);
    lines.push(
      `${name.padEnd(38)} ${f(figures(samples, (s) => s.host.msPerSecond).median)} ${
        samples[0].farEnd ? f(far.median) : '      -'
      }  ${target}`,
    );
  }
  lines.push(`${'Idle PSS of the tree, window hidden (MiB)'.padEnd(38)} ${f(pss!.mib)}`, '');
  for (const [name, samples] of rows) {
    lines.push(
      `${name}: Talvera ${figures(samples, (s) => s.host.msPerSecond).all}` +
        (samples[0].farEnd
          ? `; far end ${figures(samples, (s) => s.farEnd?.msPerSecond).all}`
          : '') +
        `; machine busy ${figures(samples, (s) => s.machine * 100).all} %`,
    );
  }
  lines.push(
    '',
    `page visibility changes during the call (hide, show, minimise, restore per round): ${visibility.join(' ')}`,
    'idle PSS by process (MiB): ' +
      pss!.byProcess.map((p) => `${p.kind} ${p.mib.toFixed(0)}`).join(', '),
    '',
    'Talvera during the call, window shown, by thread (ms CPU per s):',
    topThreads(callShown),
    'Talvera during the call, window hidden, by thread (ms CPU per s):',
    topThreads(callHidden),
    'Talvera during the call, window minimised, by thread (ms CPU per s):',
    topThreads(callMinimized),
  );
  console.log(lines.join('\n'));
  expect(stillActive).toBe('Active');
}, 900_000);
