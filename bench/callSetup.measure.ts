// Call set-up through the engine against a bare SIP.js call between the same two phones, and the
// delay from a dial-pad key press to the start of its key tone. Run with bench/calls.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { build, type Rolldown } from 'vite';
import { fileURLToPath } from 'node:url';
import { APP_URL, launchBrowser } from '../e2e/browser';
import { closePhone, openRegisteredPhone, registerForCalls, type Phone } from '../e2e/callPhones';
import { pbxAccount } from '../e2e/pbx';
import { median } from './stats';

const RUNS = 20;

let browser: Browser;
// Both callers are 2001: an engine, and beside it in the same page a bare SIP.js user agent.
let appCaller: Phone; // the app as shipped, screens and all
let engineCaller: Phone; // the engine alone in a blank page
let farEnd: Phone; // 2002: a bare SIP.js user agent that answers every call at once

/** One module as a script for a page. */
async function scriptOf(path: string, name: string): Promise<string> {
  const entry = fileURLToPath(new URL(path, import.meta.url));
  const result = (await build({
    configFile: false,
    logLevel: 'silent',
    define: { 'process.env.NODE_ENV': '"production"' },
    build: { write: false, lib: { entry, formats: ['iife'], name }, minify: false },
  })) as Rolldown.RolldownOutput[];
  return result[0].output[0].code;
}

/** The engine alone, registered as `extension`, in the blank page that bench/calls serves. */
async function openEngineAlone(extension: string): Promise<Phone> {
  const context = await browser.newContext();
  await context.grantPermissions(['microphone']);
  const page = await context.newPage();
  const phone: Phone = { extension, context, page, console: [] };
  page.on('console', (message) => phone.console.push(message.text()));
  await page.goto(`${APP_URL}bench-engine.html`);
  await page.addScriptTag({ content: await scriptOf('./enginePage.ts', 'TalveraBench') });
  return registerForCalls(phone);
}

/** One call's times from its start: its INVITE handed to the WebSocket, and the call up. */
interface CallTimes {
  invite: number;
  setup: number;
}

declare global {
  interface Window {
    SIP: typeof import('sip.js');
    bareCall: () => Promise<CallTimes>;
    engineCall: () => Promise<CallTimes>;
  }
}

beforeAll(async () => {
  browser = await launchBrowser();
  [appCaller, engineCaller, farEnd] = await Promise.all([
    openRegisteredPhone(browser, '2001'),
    openEngineAlone('2001'),
    openRegisteredPhone(browser, '2002'),
  ]);
  // SIP.js as a page script, so the bare calls use the very library the engine uses.
  const sipJs = await scriptOf('../node_modules/sip.js/lib/index.js', 'SIP');
  for (const phone of [appCaller, engineCaller, farEnd]) {
    await phone.page.addScriptTag({ content: sipJs });
  }
  // The far end's engine steps aside; a bare user agent registered as 2002 answers instead.
  await farEnd.page.evaluate(async (account) => {
    await window.__talveraEngine!.getApi().unregisterSip();
    const { SIP } = window;
    const ua = new SIP.UserAgent({
      uri: SIP.UserAgent.makeURI(`sip:${account.username}@${account.domain}`),
      transportOptions: { server: account.websocketUrl },
      authorizationUsername: account.username,
      authorizationPassword: account.password,
      sessionDescriptionHandlerFactoryOptions: { peerConnectionConfiguration: { iceServers: [] } },
      logLevel: 'error',
      delegate: {
        onInvite: (invitation) =>
          void invitation.accept({
            sessionDescriptionHandlerOptions: {
              constraints: { audio: true, video: false },
              iceGatheringTimeout: 150,
            } as object,
          }),
      },
    });
    await ua.start();
    await new SIP.Registerer(ua).register();
  }, pbxAccount('2002'));

  await Promise.all([appCaller, engineCaller].map(prepareCalls));
}, 120_000);

/** Puts `bareCall` and `engineCall` into the caller's page: each places one call and ends it. */
async function prepareCalls(caller: Phone): Promise<void> {
  await caller.page.evaluate(async (account) => {
    const { SIP } = window;
    const engine = window.__talveraEngine!;
    const audioOnly = {
      sessionDescriptionHandlerOptions: {
        constraints: { audio: true, video: false },
        iceGatheringTimeout: 150,
      } as object,
    };
    const ua = new SIP.UserAgent({
      uri: SIP.UserAgent.makeURI(`sip:${account.username}@${account.domain}`),
      transportOptions: { server: account.websocketUrl },
      authorizationUsername: account.username,
      authorizationPassword: account.password,
      sessionDescriptionHandlerFactoryOptions: { peerConnectionConfiguration: { iceServers: [] } },
    });
    await ua.start();
    const target = SIP.UserAgent.makeURI(`sip:2002@${account.domain}`)!;
    // When the page last handed an INVITE to its WebSocket: what was done before it is local work.
    let inviteSentAt = 0;
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (this: WebSocket, data) {
      if (typeof data === 'string' && data.startsWith('INVITE ') && !inviteSentAt) {
        inviteSentAt = performance.now();
      }
      return send.call(this, data);
    };

    window.bareCall = async () => {
      inviteSentAt = 0;
      const start = performance.now();
      const inviter = new SIP.Inviter(ua, target, audioOnly);
      const established = new Promise<number>((resolve) =>
        inviter.stateChange.addListener(
          (state) => state === 'Established' && resolve(performance.now()),
        ),
      );
      void inviter.invite();
      const elapsed = (await established) - start;
      const ended = new Promise<void>((resolve) =>
        inviter.stateChange.addListener((state) => state === 'Terminated' && resolve()),
      );
      await inviter.bye();
      await ended;
      return { invite: inviteSentAt - start, setup: elapsed };
    };

    /** Resolves with the clock reading taken the moment the engine publishes the state. */
    const untilState = (wanted: string) =>
      new Promise<number>((resolve) => {
        if (engine.store.state.callState === wanted) return resolve(performance.now());
        const stop = engine.store.subscribe((state) => {
          if (state.callState === wanted) {
            stop();
            resolve(performance.now());
          }
        });
      });
    window.engineCall = async () => {
      inviteSentAt = 0;
      const start = performance.now();
      const active = untilState('Active');
      engine.getApi().makeCall('2002');
      const elapsed = (await active) - start;
      engine.getApi().hangupCall();
      await untilState('Idle');
      return { invite: inviteSentAt - start, setup: elapsed };
    };
  }, pbxAccount('2001'));
}

afterAll(async () => {
  await Promise.all([appCaller, engineCaller, farEnd].filter(Boolean).map(closePhone));
  await browser?.close();
});

const ms = (value: number) => `${value.toFixed(1)} ms`;

/** RUNS engine calls and RUNS bare calls, alternating so that any drift of the machine falls on both. */
async function compareCallSetup(caller: Phone, label: string) {
  const call = (kind: 'engineCall' | 'bareCall') =>
    caller.page.evaluate((name) => window[name](), kind);
  // One call of each first: the microphone, codecs and the PBX's transactions warm up.
  await call('engineCall');
  await call('bareCall');
  const engine: CallTimes[] = [];
  const bare: CallTimes[] = [];
  for (let run = 0; run < RUNS; run += 1) {
    const engineFirst = run % 2 === 0;
    if (!engineFirst) bare.push(await call('bareCall'));
    engine.push(await call('engineCall'));
    if (engineFirst) bare.push(await call('bareCall'));
  }
  const spread = (times: CallTimes[], of: keyof CallTimes) => {
    const values = times.map((time) => time[of]);
    return `${ms(median(values))}  (min ${ms(Math.min(...values))}, max ${ms(Math.max(...values))})`;
  };
  const ratio = (of: keyof CallTimes) =>
    (median(engine.map((time) => time[of])) / median(bare.map((time) => time[of]))).toFixed(3);
  console.log(
    [
      `call set-up, ${label}, median of ${RUNS}:`,
      `  makeCall → "Active"        ${spread(engine, 'setup')}`,
      `  bare SIP.js → Established  ${spread(bare, 'setup')}`,
      `  ratio ${ratio('setup')} (target ≤ 1.10)`,
      `  of which before the INVITE left: engine ${spread(engine, 'invite')}, bare ${spread(bare, 'invite')}`,
    ].join('\n'),
  );
  expect(engine).toHaveLength(RUNS);
}

it('makeCall → "Active" against a bare SIP.js call, in the app as shipped', async () => {
  await compareCallSetup(appCaller, 'the app as shipped');
});

it('makeCall → "Active" against a bare SIP.js call, the engine alone', async () => {
  await compareCallSetup(engineCaller, 'the engine alone (no screens)');
});

it('dial-pad key press → key tone start', async () => {
  const page = appCaller.page;
  await page.evaluate(() => {
    const marks = { pressedAt: 0, toneAt: 0 };
    (window as unknown as { __keyTone: typeof marks }).__keyTone = marks;
    document.addEventListener('mousedown', (event) => (marks.pressedAt = event.timeStamp), true);
    const start = OscillatorNode.prototype.start;
    OscillatorNode.prototype.start = function (this: OscillatorNode, when?: number) {
      if (!marks.toneAt) marks.toneAt = performance.now();
      return start.call(this, when);
    };
  });
  const key = page.getByRole('button', { name: '5 J K L', exact: true });
  const delays: number[] = [];
  for (let run = 0; run <= RUNS; run += 1) {
    await page.evaluate(() => {
      const marks = (window as unknown as { __keyTone: { toneAt: number } }).__keyTone;
      marks.toneAt = 0;
    });
    await key.click();
    const delay = await page.evaluate(() => {
      const marks = (window as unknown as { __keyTone: { pressedAt: number; toneAt: number } })
        .__keyTone;
      return marks.toneAt ? marks.toneAt - marks.pressedAt : NaN;
    });
    // The first press makes the key-tone audio context; it is reported apart.
    if (run === 0) console.log(`key tone, first press (makes the audio context): ${ms(delay)}`);
    else delays.push(delay);
  }
  console.log(
    `key press → key tone start, median of ${RUNS}: ${ms(median(delays))} (max ${ms(Math.max(...delays))})`,
  );
  expect(delays.every(Number.isFinite)).toBe(true);
});
