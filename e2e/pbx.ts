// The local PBX and engine-driven phones for browser tests: accounts from testbed/pbx/accounts.json,
// starting and stopping the PBX, and phones whose engine the test drives through its test handle
// ("?engine-test-handle", see ui/bindings/testHandle.ts).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { APP_URL } from './browser';
import type { RegistrationState, SipApi, SipConfig } from '../ui/engine/types';

const root = new URL('..', import.meta.url);
const accounts = JSON.parse(readFileSync(new URL('testbed/pbx/accounts.json', root), 'utf8')) as {
  domain: string;
  websocketUrl: string;
  extensions: Record<string, string>;
};

/** The account of a local PBX extension ("2001" … "2009"), with its password. */
export function pbxAccount(extension: string): SipConfig {
  return {
    username: extension,
    domain: accounts.domain,
    password: accounts.extensions[extension],
    websocketUrl: accounts.websocketUrl,
  };
}

export function stopPbx(): void {
  execFileSync(new URL('testbed/pbx/stop', root).pathname, { stdio: 'ignore' });
}

/** Starts the PBX; `TALVERA_PBX_PRESENCE: 'off'` in `env` starts it without its event packages. */
export function startPbx(env: Record<string, string> = {}): void {
  execFileSync(new URL('testbed/pbx/start', root).pathname, {
    stdio: 'ignore',
    env: { ...process.env, ...env },
  });
}

/** Publishes `count` new voicemails for `extension`, as a voicemail server would. */
export function publishVoicemail(extension: string, count: number): void {
  execFileSync(new URL('testbed/pbx/publish-voicemail', root).pathname, [extension, String(count)]);
}

/** The PBX's log since it last started. */
export function pbxLog(): string {
  const script = 'source testbed/pbx/run-dir.sh && cat "$(testbed_run_dir pbx)/kamailio.log"';
  return execFileSync('bash', ['-c', script], { cwd: root.pathname, encoding: 'utf8' });
}

declare global {
  interface Window {
    __registrationStates: { state: RegistrationState; at: number }[];
    __socketCloses: number[];
    __sockets: WebSocket[];
  }
}

/** Runs in the page before the app: keeps each WebSocket and notes when it closes (ms since epoch). */
function recordSocketCloses() {
  window.__socketCloses = [];
  window.__sockets = [];
  const Native = window.WebSocket;
  window.WebSocket = class extends Native {
    constructor(...args: ConstructorParameters<typeof WebSocket>) {
      super(...args);
      window.__sockets.push(this);
      this.addEventListener('close', () => window.__socketCloses.push(Date.now()));
    }
  };
}

/** Closes every WebSocket of the page that is open, as a network drop would. */
export async function cutWebSockets(page: Page): Promise<void> {
  await page.evaluate(() => {
    for (const socket of window.__sockets) {
      if (socket.readyState === WebSocket.OPEN) socket.close(4000, 'cut by the test');
    }
  });
}

/** When the first of the page's WebSockets to close at or after `since` closed, if one did. */
export async function socketClosedAfter(page: Page, since: number): Promise<number | undefined> {
  return page.evaluate((time) => window.__socketCloses.find((at) => at >= time), since);
}

export interface EnginePhone {
  context: BrowserContext;
  page: Page;
  /** Everything the page wrote to its console. */
  console: string[];
}

/**
 * A fresh browser profile with the app loaded and the engine's test handle on. `storage` is put
 * into local storage before the first load only, so later reloads see what the engine wrote;
 * `prepare` adds to the profile before the app loads (a stand-in host, say).
 */
export async function openEnginePhone(
  browser: Browser,
  storage: Record<string, string> = {},
  prepare?: (context: BrowserContext) => Promise<unknown>,
): Promise<EnginePhone> {
  const context = await browser.newContext({ viewport: { width: 400, height: 800 } });
  await context.grantPermissions(['microphone']);
  await prepare?.(context);
  await context.addInitScript(recordSocketCloses);
  await context.addInitScript((entries) => {
    if (sessionStorage.getItem('__seeded')) return;
    sessionStorage.setItem('__seeded', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  const page = await context.newPage();
  const phone: EnginePhone = { context, page, console: [] };
  page.on('console', (message) => phone.console.push(message.text()));
  await loadApp(page);
  return phone;
}

/** (Re)loads the app and waits for its engine; registration states are recorded from then on. */
export async function loadApp(page: Page): Promise<void> {
  if (page.url().startsWith(APP_URL)) await page.reload();
  else await page.goto(`${APP_URL}?engine-test-handle`);
  await page.waitForFunction(() => window.__talveraEngine !== undefined, undefined, {
    timeout: 10_000,
  });
  await page.evaluate(() => {
    const engine = window.__talveraEngine!;
    window.__registrationStates = [{ state: engine.store.state.registrationState, at: Date.now() }];
    engine.store.subscribe((state, previous) => {
      if (state.registrationState !== previous.registrationState) {
        window.__registrationStates.push({ state: state.registrationState, at: Date.now() });
      }
    });
  });
}

/** The engine's published state, as plain data. */
export async function engineState(page: Page): Promise<SipApi> {
  return page.evaluate(() => JSON.parse(JSON.stringify(window.__talveraEngine!.getApi())));
}

export async function registrationStates(page: Page) {
  return page.evaluate(() => window.__registrationStates);
}

/** Waits until `registrationState` is `state`; resolves with the time (ms since epoch) it got there. */
export async function waitForRegistration(
  page: Page,
  state: RegistrationState,
  timeout = 15_000,
): Promise<number> {
  await page.waitForFunction(
    (wanted) => window.__talveraEngine?.store.state.registrationState === wanted,
    state,
    { timeout, polling: 20 },
  );
  const states = await registrationStates(page);
  return [...states].reverse().find((entry) => entry.state === state)!.at;
}

/** Stores `account` as the phone's own and registers it, as the Settings form does. */
export async function registerAccount(page: Page, account: SipConfig): Promise<void> {
  await page.evaluate(async (config) => {
    const api = window.__talveraEngine!.getApi();
    api.updateConfig(config);
    await api.registerSip(config);
  }, account);
}

/** Every local-storage value of the page, for checks that a secret appears in none of them. */
export async function storedText(page: Page): Promise<Record<string, string>> {
  return page.evaluate(() => ({ ...localStorage }));
}
