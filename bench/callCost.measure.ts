// What an established call costs: CPU time per second of call of the desktop host's whole process
// tree, window shown and hidden, with echo cancellation on (the default) and off, and of a
// three-way call mixed by the host, beside the far end's in the same run; and the idle CPU and PSS.
// Run with bench/call-cost (virtual display, tray, local PBX, the built UI for the far end).
import { readFileSync, readlinkSync } from 'node:fs';
import { afterAll, expect, it } from 'vitest';
import { chromium } from 'playwright-core';
import { launchBrowser } from '../e2e/browser';
import {
  act,
  closePhone,
  openRegisteredPhone,
  recordMedia,
  registerForCalls,
  waitForCallState,
} from '../e2e/callPhones';
import { openEnginePhone } from '../e2e/pbx';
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
import { measureCpu, measureMachineLoad, processTree, treePss, type CpuUse } from './processCpu';
import { median } from './stats';

const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 3);
const SAMPLE_MS = Number(process.env.BENCH_SAMPLE_MS ?? 10_000);
/** Time for the page to settle after the window is shown or hidden, before measuring. */
const SETTLE_MS = 3000;
const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

let host: Host | undefined;
let farEnd: FarEnd | undefined;

afterAll(async () => {
  await farEnd?.close();
  await stopHost(host);
});

/** The other side of the call: what to dial, and the process tree to measure beside the host. */
interface FarEnd {
  label: string;
  extension: string;
  pid: number;
  /** Answers the call that rings there, if it does not answer by itself. */
  answer(): Promise<void>;
  close(): Promise<void>;
}

/** A process of the testbed (in this network namespace), from its pid file. */
function testbedPid(service: string, file: string): number {
  const ns = readlinkSync('/proc/self/ns/net').replace(/\D/g, '');
  const dir = process.env.TALVERA_TESTBED_DIR ?? `/tmp/talvera-testbed-${ns}`;
  return Number(readFileSync(`${dir}/${service}/${file}`, 'utf8'));
}

/** The testbed's plain SIP softphone: extension 2011 answers every call at once. */
function softphone(): FarEnd {
  return {
    label: 'the softphone (baresip, through the media relay)',
    extension: '2011',
    pid: testbedPid('softphone', 'baresip.pid'),
    answer: async () => undefined,
    close: async () => undefined,
  };
}

/** A second phone: the app in headless Chromium, registered as 2002, answering by its engine. */
async function secondPhone(): Promise<FarEnd> {
  const browser = await launchBrowser();
  const phone = await openRegisteredPhone(browser, '2002');
  const pid = processTree(process.pid).find((p) =>
    readFileSync(`/proc/${p}/cmdline`, 'utf8').split(/[\0 ]/)[0].endsWith('/chromium'),
  );
  if (!pid) throw new Error('the far end browser is not running');
  return {
    label: 'a second phone (the app in headless Chromium)',
    extension: '2002',
    pid,
    async answer() {
      await waitForCallState(phone, 'Incoming');
      await act(phone, 'answerCall');
    },
    async close() {
      await closePhone(phone);
      await browser.close();
    },
  };
}

interface Sample {
  host: CpuUse;
  farEnd?: CpuUse;
  relay?: CpuUse;
  machine: number;
}

/** CPU use of the host (and of the far end and the media relay, when given) over one sample. */
async function sample(farRoot?: number, relayRoot?: number): Promise<Sample> {
  const hostCpu = measureCpu(host!.pid);
  const farCpu = farRoot ? measureCpu(farRoot) : undefined;
  const relayCpu = relayRoot ? measureCpu(relayRoot) : undefined;
  const machine = measureMachineLoad();
  await sleep(SAMPLE_MS);
  return {
    host: hostCpu.stop(),
    farEnd: farCpu?.stop(),
    relay: relayCpu?.stop(),
    machine: machine.stop(),
  };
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

function topThreads(
  samples: Sample[],
  count = 10,
  of: (s: Sample) => CpuUse | undefined = (s) => s.host,
): string {
  const sums = new Map<string, number>();
  for (const s of samples) {
    for (const [label, ms] of of(s)?.byThread ?? []) sums.set(label, (sums.get(label) ?? 0) + ms);
  }
  return [...sums]
    .sort((a, b) => b[1] - a[1])
    .slice(0, count)
    .map(([label, ms]) => `    ${(ms / samples.length).toFixed(1).padStart(6)}  ${label}`)
    .join('\n');
}

/**
 * A second far end (the other kind than the first) called beside the call and merged with it, the
 * host mixing the two: samples shown and hidden, the far end column still the first far end's.
 */
async function measureMerged(
  farRoot: number,
  relay: number | undefined,
): Promise<{ shown: Sample[]; hidden: Sample[] }> {
  const other = process.env.BENCH_FAR_END === 'phone' ? softphone() : await secondPhone();
  try {
    await host!.page.evaluate(
      (extension) => window.__talveraEngine!.getApi().addCall(extension),
      other.extension,
    );
    await other.answer();
    await host!.page.waitForFunction(
      () => {
        const state = window.__talveraEngine!.store.state;
        return state.callState === 'Active' && state.otherCalls.length === 1;
      },
      { timeout: 20_000 },
    );
    await host!.page.evaluate(() => {
      const api = window.__talveraEngine!.getApi();
      api.mergeCalls(api.otherCalls[0].id);
    });
    await host!.page.waitForFunction(
      () => window.__talveraEngine!.store.state.otherCalls[0]?.state === 'Active',
      { timeout: 20_000 },
    );
    await sleep(SETTLE_MS);
    const shown: Sample[] = [];
    const hidden: Sample[] = [];
    await detached(async () => {
      for (let round = 0; round < ROUNDS; round++) {
        shown.push(await sample(farRoot, relay));
        await hideWindow();
        hidden.push(await sample(farRoot, relay));
        await showWindow();
      }
    });
    return { shown, hidden };
  } finally {
    await other.close();
  }
}

/** A build of the phone to measure: the baseline (an earlier commit's test build), or this tree's. */
interface Build {
  label: string;
  binary?: string;
}

type Row = [name: string, samples: Sample[], target: string];

/** The rows the derived figures are made of. */
const ROW = {
  shown: 'Call, window shown (ms CPU per s)',
  hidden: 'Call, window hidden (ms CPU per s)',
  notes: 'Call, notes open (ms CPU per s)',
  minimised: 'Call, window minimised (ms CPU per s)',
  mergedHidden: 'Three-way call, window hidden',
} as const;

interface Measured {
  build: Build;
  rows: Row[];
  pss: ReturnType<typeof treePss>;
  visibility: string[];
  stillActive: string;
  /** Whether the microphone said it cancels echo, so the switch could be seen to take. */
  echoSeen: boolean;
}

/** The capture is the sound server's (a sine source) when the bench started one. */
const PULSE_CAPTURE = process.env.PULSE_SERVER !== undefined;

/** Every figure of one build, its host started afresh and ended after. */
async function measureBuild(build: Build, relay: number | undefined): Promise<Measured> {
  host = await startHost({
    binary: build.binary,
    // The test build takes engine switches from here. The relay is on loopback, which the engine
    // leaves out of ICE unless told: without it no media would flow. Without a sound server the
    // engine's fake microphone stands in for one.
    env: {
      QTWEBENGINE_CHROMIUM_FLAGS: [
        ...(PULSE_CAPTURE ? [] : ['--use-fake-device-for-media-stream']),
        '--allow-loopback-in-peer-connection',
      ].join(' '),
    },
  });
  await mainWindow(host.pid);
  // The same app with the engine reachable for the benchmark (the host loads the plain address).
  await host.page.goto('http://talvera.localhost/?engine-test-handle');
  await host.page.waitForFunction(() => window.__talveraEngine !== undefined);
  await host.page.evaluate(recordMedia);
  await host.page.evaluate(async (account) => {
    const api = window.__talveraEngine!.getApi();
    api.updateConfig(account);
    await api.registerSip(account);
  }, pbxAccount('2001'));
  // The testbed PBX's certificate is self-signed: "Trust", as the user answers the first time.
  const question = '[role="alertdialog"]';
  await host.page.waitForSelector(`${question} ::-p-text(Certificate)`, { timeout: 20_000 });
  await host.page.locator(`${question} ::-p-aria([name="Trust"][role="button"])`).click();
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

  await host.page.evaluate(
    (extension) => window.__talveraEngine!.getApi().makeCall(extension),
    farEnd!.extension,
  );
  await farEnd!.answer();
  await host.page.waitForFunction(
    () => window.__talveraEngine!.store.state.callState === 'Active',
    { timeout: 20_000 },
  );
  await sleep(SETTLE_MS);

  const farRoot = farEnd!.pid;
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
      callShown.push(await sample(farRoot, relay));
      await hideWindow();
      callHidden.push(await sample(farRoot, relay));
      await showWindow();
      const windowId = await minimizeWindow();
      callMinimized.push(await sample(farRoot, relay));
      await restoreWindow(windowId);
    }
  });
  // The notes dialog over the call, window shown, covering the whole screen.
  const callNotes: Sample[] = [];
  await host.page.locator('::-p-aria([name="Notes"][role="button"])').click();
  await host.page.waitForSelector('.notes-card');
  await sleep(SETTLE_MS);
  await detached(async () => {
    for (let round = 0; round < ROUNDS; round++) callNotes.push(await sample(farRoot, relay));
  });
  await host.page.keyboard.press('Escape');
  // Echo cancellation off for the running call (a headset's setting): its microphone track is
  // replaced by one without it, then measured shown and hidden like the call above.
  const echoCancelled = (on: boolean) =>
    host!.page.waitForFunction(
      (wanted) =>
        window.__peerConnections
          .at(-1)
          ?.getSenders()
          .find((sender) => sender.track?.kind === 'audio')
          ?.track?.getSettings().echoCancellation === wanted,
      { timeout: 10_000 },
      on,
    );
  // A capture that does not say whether it cancels echo (some sound servers') is switched unseen.
  const echoSeen = await echoCancelled(true).then(
    () => true,
    () => false,
  );
  await host.page.evaluate(() =>
    window.__talveraEngine!.settings.audio.setProcessing('echoCancellation', false),
  );
  if (echoSeen) await echoCancelled(false);
  await sleep(SETTLE_MS);
  const echoOffShown: Sample[] = [];
  const echoOffHidden: Sample[] = [];
  await detached(async () => {
    for (let round = 0; round < ROUNDS; round++) {
      echoOffShown.push(await sample(farRoot, relay));
      await hideWindow();
      echoOffHidden.push(await sample(farRoot, relay));
      await showWindow();
    }
  });
  const stillActive = await host.page.evaluate(() => window.__talveraEngine!.store.state.callState);
  const visibility = await host.page.evaluate(
    () => (window as unknown as { __visibility: string[] }).__visibility,
  );
  // Echo cancellation back on, as in the first rows, for the three-way call.
  await host.page.evaluate(() =>
    window.__talveraEngine!.settings.audio.setProcessing('echoCancellation', true),
  );
  if (echoSeen) await echoCancelled(true);
  else await sleep(SETTLE_MS);
  const { shown: mergedShown, hidden: mergedHidden } = await measureMerged(farRoot, relay);
  await host.page.evaluate(() => window.__talveraEngine!.getApi().hangupCall());

  const rows: Row[] = [
    [ROW.shown, callShown, '<= 100'],
    [ROW.hidden, callHidden, '<= 60'],
    ['Call, echo cancellation off, shown', echoOffShown, ''],
    ['Call, echo cancellation off, hidden', echoOffHidden, ''],
    [ROW.minimised, callMinimized, ''],
    [ROW.notes, callNotes, ''],
    ['Three-way call, window shown', mergedShown, ''],
    [ROW.mergedHidden, mergedHidden, ''],
    ['Idle, window shown (ms CPU per s)', idleShown, ''],
    ['Idle, window hidden (ms CPU per s)', idleHidden, '<= 5'],
  ];
  await stopHost(host);
  host = undefined;
  return { build, rows, pss: pss!, visibility, stillActive, echoSeen };
}

/**
 * The same UI in Debian's Chromium, in a window on the same display, calling the same far end with
 * the same microphone: CPU of Chromium's whole tree, its window shown and minimised (a browser has
 * no tray to hide in). What the host costs beyond this is the web engine's share.
 */
async function measureChromium(relay: number | undefined): Promise<Row[]> {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    headless: false,
    args: [
      ...(PULSE_CAPTURE ? [] : ['--use-fake-device-for-media-stream']),
      '--use-fake-ui-for-media-stream',
      '--allow-loopback-in-peer-connection',
      '--ignore-certificate-errors',
      '--autoplay-policy=no-user-gesture-required',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--window-size=420,880',
    ],
  });
  try {
    const pid = processTree(process.pid).find((p) => {
      // Chromium rewrites its processes' command lines into one text with spaces.
      const args = readFileSync(`/proc/${p}/cmdline`, 'utf8').split(/[\0 ]/);
      return args[0].endsWith('/chromium') && !args.some((a) => a.startsWith('--type='));
    });
    if (!pid) throw new Error('Chromium is not running');
    const phone = await registerForCalls({
      ...(await openEnginePhone(browser)),
      extension: '2001',
    });
    await act(phone, 'makeCall', farEnd!.extension);
    await farEnd!.answer();
    await waitForCallState(phone, 'Active', 20_000);
    await sleep(SETTLE_MS);
    const chromiumSample = async (): Promise<Sample> => {
      const cpu = measureCpu(pid);
      const far = measureCpu(farEnd!.pid);
      const relayCpu = relay ? measureCpu(relay) : undefined;
      const machine = measureMachineLoad();
      await sleep(SAMPLE_MS);
      return {
        host: cpu.stop(),
        farEnd: far.stop(),
        relay: relayCpu?.stop(),
        machine: machine.stop(),
      };
    };
    const windowId = (await x('xdotool', 'search', '--onlyvisible', '--pid', String(pid)))
      .trim()
      .split('\n')[0];
    const shown: Sample[] = [];
    const minimised: Sample[] = [];
    for (let round = 0; round < ROUNDS; round++) {
      shown.push(await chromiumSample());
      await x('xdotool', 'windowminimize', '--sync', windowId);
      await sleep(SETTLE_MS);
      minimised.push(await chromiumSample());
      await x('xdotool', 'windowactivate', '--sync', windowId);
      await sleep(SETTLE_MS);
    }
    await act(phone, 'hangupCall');
    await closePhone(phone);
    return [
      ['Chromium: call, window shown', shown, ''],
      ['Chromium: call, window minimised', minimised, ''],
    ];
  } finally {
    await browser.close();
  }
}

const BUILDS: Build[] = [
  ...(process.env.BENCH_BASELINE
    ? [{ label: 'baseline', binary: process.env.BENCH_BASELINE }]
    : []),
  { label: 'this tree' },
];

/** The median of a row's host figures in each build. */
const hostMedian = (measured: Measured, name: string) =>
  median(measured.rows.find(([row]) => row === name)![1].map((s) => s.host.msPerSecond));

it('CPU per second of an established call, window shown and hidden; idle CPU and PSS', async () => {
  farEnd = process.env.BENCH_FAR_END === 'phone' ? await secondPhone() : softphone();
  const relay =
    process.env.BENCH_FAR_END === 'phone' ? undefined : testbedPid('media', 'rtpengine.pid');
  const results: Measured[] = [];
  for (const build of BUILDS) results.push(await measureBuild(build, relay));
  const current = results.at(-1)!;
  // The builds' figures stand even when the browser's cannot be had.
  const inChromium =
    process.env.BENCH_CHROMIUM === '1'
      ? await measureChromium(relay).catch((error: unknown) => {
          console.error('The same UI in Chromium could not be measured:', error);
          return [];
        })
      : [];

  const lines = [
    `medians of ${ROUNDS} samples of ${SAMPLE_MS / 1000} s; far end: ${farEnd.label}; ` +
      `microphone: ${PULSE_CAPTURE ? 'PulseAudio capture (a sine source)' : "the engine's fake device"}`,
    '',
    `${'Figure'.padEnd(38)} ${results.map((r) => r.build.label.padStart(10)).join(' ')} ` +
      `${'far end'.padStart(7)} ${'relay'.padStart(7)}  Target`,
  ];
  type Column = (s: Sample) => CpuUse | undefined;
  const measured = (samples: Sample[], of: Column) =>
    samples
      .map(of)
      .filter((use): use is CpuUse => use !== undefined)
      .map((use) => use.msPerSecond);
  const cell = (samples: Sample[], of: Column, width: number) => {
    const values = measured(samples, of);
    return (values.length ? median(values).toFixed(1) : '-').padStart(width);
  };
  current.rows.forEach(([name, samples, target], i) => {
    const builds = results.map((r) => cell(r.rows[i][1], (s) => s.host, 10));
    const others = [cell(samples, (s) => s.farEnd, 7), cell(samples, (s) => s.relay, 7)];
    lines.push(`${name.padEnd(38)} ${[...builds, ...others].join(' ')}  ${target}`);
  });
  for (const [name, samples] of inChromium) {
    const cells = [
      cell(samples, (s) => s.host, 10 + 11 * (results.length - 1)),
      cell(samples, (s) => s.farEnd, 7),
      cell(samples, (s) => s.relay, 7),
    ];
    lines.push(`${name.padEnd(38)} ${cells.join(' ')}`);
  }
  if (inChromium.length) {
    const chromiumMedian = (row: number) =>
      median(inChromium[row][1].map((s) => s.host.msPerSecond));
    lines.push(
      `${'Engine share: host / Chromium, shown'.padEnd(38)} ${(hostMedian(current, ROW.shown) / chromiumMedian(0)).toFixed(2).padStart(10)}`,
      `${'Engine share: host / Chromium, minimised'.padEnd(38)} ${(hostMedian(current, ROW.minimised) / chromiumMedian(1)).toFixed(2).padStart(10)}`,
    );
  }
  lines.push(
    `${'Idle PSS of the tree, window hidden (MiB)'.padEnd(38)} ${results.map((r) => r.pss.mib.toFixed(1).padStart(10)).join(' ')}`,
    '',
    'Derived, per build (ms CPU per s unless said):',
  );
  const derived: [string, (r: Measured) => number, string][] = [
    ['Call: shown - hidden', (r) => hostMedian(r, ROW.shown) - hostMedian(r, ROW.hidden), '<= 15'],
    [
      'Call, notes open: shown - hidden',
      (r) => hostMedian(r, ROW.notes) - hostMedian(r, ROW.hidden),
      '<= 15',
    ],
    ['Call, hidden', (r) => hostMedian(r, ROW.hidden), '<= 80'],
    [
      'Three-way hidden / call hidden (times)',
      (r) => hostMedian(r, ROW.mergedHidden) / hostMedian(r, ROW.hidden),
      '<= 1.6',
    ],
  ];
  for (const [name, figure, target] of derived) {
    const cells = results.map((r) =>
      figure(r)
        .toFixed(name.includes('times') ? 2 : 1)
        .padStart(10),
    );
    lines.push(`${name.padEnd(38)} ${cells.join(' ')}  ${target}`);
  }
  for (const result of results) {
    lines.push('', `${result.build.label}:`);
    for (const [name, samples] of result.rows) {
      const each = (
        [
          ['Talvera', (s: Sample) => s.host],
          ['far end', (s: Sample) => s.farEnd],
          ['relay', (s: Sample) => s.relay],
        ] as [string, Column][]
      )
        .map(([label, of]) => [label, measured(samples, of)] as const)
        .filter(([, values]) => values.length)
        .map(([label, values]) => `${label} ${values.map((v) => v.toFixed(0)).join(' ')}`);
      const machine = samples.map((s) => (s.machine * 100).toFixed(0)).join(' ');
      lines.push(`${name}: ${each.join('; ')}; machine busy ${machine} %`);
    }
    const rowOf = (name: string) => result.rows.find(([row]) => row === name)![1];
    if (!result.echoSeen) {
      lines.push('(the microphone did not say whether it cancels echo: the switch was not seen)');
    }
    lines.push(
      `page visibility changes during the call (hide, show, minimise, restore per round): ${result.visibility.join(' ')}`,
      'idle PSS by process (MiB): ' +
        result.pss.byProcess.map((p) => `${p.kind} ${p.mib.toFixed(0)}`).join(', '),
      'during the call, window shown, by thread (ms CPU per s):',
      topThreads(rowOf(ROW.shown)),
      'during the call, window hidden, by thread (ms CPU per s):',
      topThreads(rowOf(ROW.hidden)),
      'during the call, notes open, by thread (ms CPU per s):',
      topThreads(rowOf(ROW.notes), 5),
      'during the three-way call, window hidden, by thread (ms CPU per s):',
      topThreads(rowOf(ROW.mergedHidden), 5),
    );
  }
  lines.push(
    '',
    'The far end during the call, window shown, by thread (ms CPU per s):',
    topThreads(current.rows.find(([row]) => row === ROW.shown)![1], 5, (s) => s.farEnd),
  );
  console.log(lines.join('\n'));
  for (const result of results) expect(result.stillActive).toBe('Active');
}, 1_800_000);
