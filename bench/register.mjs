// Measures registration against the local PBX in a real browser (run through bench/register).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { chromium } from 'playwright-core';

const root = new URL('..', import.meta.url);
const APP_URL = 'http://localhost:4173/?engine-test-handle';
const REGISTER_WAIT_MS = 2000;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 20);
const OUTAGES_MS = [500, 2000, 5000, 10_000];

const accounts = JSON.parse(readFileSync(new URL('testbed/pbx/accounts.json', root), 'utf8'));
const account = {
  username: '2008',
  domain: accounts.domain,
  password: accounts.extensions['2008'],
  websocketUrl: accounts.websocketUrl,
};
const pbx = (action) =>
  execFileSync(new URL(`testbed/pbx/${action}`, root).pathname, { stdio: 'ignore' });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const fixed = (v) => v.toFixed(1).padStart(7);
  return `median ${fixed(at(0.5))} ms   p90 ${fixed(at(0.9))} ms   min ${fixed(sorted[0])} ms   max ${fixed(sorted.at(-1))} ms   (n=${values.length})`;
}

const waitForState = (page, state, timeout = 40_000) =>
  page.waitForFunction(
    (wanted) => window.__talveraEngine.store.state.registrationState === wanted,
    state,
    { timeout, polling: 5 },
  );

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: [
    '--ignore-certificate-errors',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-gpu',
  ],
});
try {
  const context = await browser.newContext();
  // Note when each WebSocket closes, to time how soon a lost connection shows.
  await context.addInitScript(() => {
    window.__socketCloses = [];
    const Native = window.WebSocket;
    window.WebSocket = class extends Native {
      constructor(...args) {
        super(...args);
        this.addEventListener('close', () => window.__socketCloses.push(Date.now()));
      }
    };
  });
  const page = await context.newPage();
  await page.goto(APP_URL);
  await page.waitForFunction(() => window.__talveraEngine !== undefined);

  // One registerSip each round from "Unregistered": a new user agent, TLS WebSocket, REGISTER,
  // 401, REGISTER, 200.
  const registerTimes = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    await page.evaluate(() => window.__talveraEngine.getApi().unregisterSip());
    const elapsed = await page.evaluate(async (config) => {
      const engine = window.__talveraEngine;
      const start = performance.now();
      const registered = new Promise((resolve) => {
        const stop = engine.store.subscribe((state) => {
          if (
            state.registrationState === 'Registered' ||
            state.registrationState === 'RegistrationFailed'
          ) {
            stop();
            resolve(state.registrationState);
          }
        });
      });
      void engine.getApi().registerSip(config);
      const outcome = await registered;
      if (outcome !== 'Registered') throw new Error(`registration ended ${outcome}`);
      return performance.now() - start;
    }, account);
    registerTimes.push(elapsed - REGISTER_WAIT_MS);
  }
  console.log(`REGISTER after the ${REGISTER_WAIT_MS} ms wait:      ${summary(registerTimes)}`);

  // The PBX goes away for a while and comes back; the phone must find it again by itself.
  await page.evaluate(() => localStorage.setItem('sip_auto_register', 'true'));
  await page.evaluate((config) => window.__talveraEngine.getApi().registerSip(config), account);
  await waitForState(page, 'Registered');
  // Registration states with their times (ms since epoch), kept in the page: the runs of the stop
  // and start scripts block this process, so the page has to note the moments itself.
  await page.evaluate(() => {
    window.__states = [];
    window.__talveraEngine.store.subscribe((state, previous) => {
      if (state.registrationState !== previous.registrationState) {
        window.__states.push({ state: state.registrationState, at: Date.now() });
      }
    });
  });
  const lastTime = (state) =>
    page.evaluate((wanted) => window.__states.filter((s) => s.state === wanted).at(-1).at, state);

  for (const outage of OUTAGES_MS) {
    const stopping = Date.now();
    pbx('stop');
    await waitForState(page, 'RegistrationFailed', 5000);
    const dropped = await page.evaluate(
      (since) => window.__socketCloses.find((at) => at >= since),
      stopping,
    );
    const noticed = (await lastTime('RegistrationFailed')) - dropped;
    await sleep(outage);
    pbx('start');
    const back = Date.now();
    await waitForState(page, 'Registered');
    const reconnect = (await lastTime('Registered')) - back;
    console.log(
      `PBX away ${String(outage).padStart(5)} ms: loss shown ${String(noticed).padStart(4)} ms ` +
        `after the WebSocket closed, registered again ${String(reconnect).padStart(5)} ms after ` +
        'the PBX was back',
    );
  }
} finally {
  await browser.close();
}
