// Drives the real talvera-phone (a test build, which accepts remote debugging) on the virtual
// display that scripts/suites/30-host-e2e sets up: a window manager, a tray and a Secret Service.
import { execFile, spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { promisify } from 'node:util';
import puppeteer, { type Browser, type Page } from 'puppeteer-core';

const run = promisify(execFile);

export const ROOT = resolve(import.meta.dirname, '../../..');
export const HOST_BINARY =
  process.env.TALVERA_HOST_BINARY ?? join(ROOT, 'build/host-test/qt/talvera-phone');
export const UI_DIST = process.env.TALVERA_UI_DIST ?? join(ROOT, 'dist');
export const APP_ORIGIN = 'http://talvera.localhost';
export const TITLE = 'Talvera Phone';

export interface Host {
  process: ChildProcess;
  pid: number;
  /** The folder of its per-user folders. */
  home: string;
  browser: Browser;
  page: Page;
  /** Everything the process wrote to stderr so far. */
  stderr(): string;
  /** Resolves with the exit status once the process has ended. */
  exited: Promise<number | null>;
}

export interface HostOptions {
  /** Per-user folders (XDG_DATA_HOME and friends); a fresh temporary one when not given. */
  home?: string;
  env?: Record<string, string>;
  /** The phone's command line (--hidden, calling links). */
  args?: string[];
  /** Another build of the phone (a benchmark's baseline); HOST_BINARY when not given. */
  binary?: string;
}

/** The environment of a phone whose per-user folders are under `home`. */
export function homeEnvironment(home: string): NodeJS.ProcessEnv {
  return {
    ...process.env,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
  };
}

/** The environment of a terminal with no display: an SSH session's, or a hotkey daemon's. */
export function withoutDisplay(env: NodeJS.ProcessEnv): NodeJS.ProcessEnv {
  const rest = { ...env };
  for (const name of ['DISPLAY', 'WAYLAND_DISPLAY', 'QT_QPA_PLATFORM']) delete rest[name];
  return rest;
}

/**
 * Starts the phone once more on the profile under `home` (with no display when `display` is
 * false); gives its exit status, stdout and stderr.
 */
export function startAgain(
  home: string,
  args: string[],
  { display = true } = {},
): Promise<{ status: number | null; stdout: string; stderr: string }> {
  return new Promise((done, fail) => {
    const env = homeEnvironment(home);
    const child = spawn(HOST_BINARY, args, {
      env: display ? env : withoutDisplay(env),
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk: Buffer) => (stdout += chunk.toString()));
    child.stderr.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
    child.once('error', fail);
    child.once('exit', (status) => done({ status, stdout, stderr }));
  });
}

const tempHomes: string[] = [];

/** A fresh temporary folder; removeTempHomes() (run after each test file) deletes it. */
export function tempHome(): string {
  const home = mkdtempSync(join(tmpdir(), 'talvera-host-'));
  tempHomes.push(home);
  return home;
}

export function removeTempHomes(): void {
  for (const home of tempHomes.splice(0)) rmSync(home, { recursive: true, force: true });
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => done(typeof address === 'object' && address ? address.port : 0));
    });
  });
}

export async function waitFor<T>(
  probe: () => Promise<T | undefined | null | false> | T | undefined | null | false,
  what: string,
  timeoutMs = 20_000,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** Starts the phone and attaches to its page once the page's bridge is in place. */
export async function startHost(options: HostOptions = {}): Promise<Host> {
  const home = options.home ?? tempHome();
  const debugPort = await freePort();
  const child = spawn(options.binary ?? HOST_BINARY, options.args ?? [], {
    env: {
      ...homeEnvironment(home),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${debugPort}`,
      ...options.env,
    },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let stderr = '';
  child.stderr?.on('data', (chunk: Buffer) => (stderr += chunk.toString()));
  const exited = new Promise<number | null>((done) => child.once('exit', (code) => done(code)));
  let ended = false;
  void exited.then(() => (ended = true));

  const browserURL = `http://127.0.0.1:${debugPort}`;
  await waitFor(async () => {
    if (ended) throw new Error(`talvera-phone ended during start-up:\n${stderr}`);
    return fetch(`${browserURL}/json/version`).then(
      (r) => r.ok,
      () => false,
    );
  }, 'remote debugging');
  const browser = await puppeteer.connect({ browserURL, defaultViewport: null });
  const page = await waitFor(async () => {
    const pages = await browser.pages();
    return pages.find((p) => p.url().startsWith(APP_ORIGIN));
  }, 'the entry page');
  // Polled by time: a page that starts hidden (--hidden) draws no animation frames.
  await page.waitForFunction(
    () => document.readyState === 'complete' && !!window.__TALVERA_HOST__,
    { polling: 100 },
  );
  return { process: child, pid: child.pid!, home, browser, page, stderr: () => stderr, exited };
}

/** Ends a host that a test left running (a killed host is no test result). */
export async function stopHost(host: Host | undefined): Promise<void> {
  if (!host || host.process.exitCode !== null || host.process.signalCode !== null) return;
  await host.browser.disconnect().catch(() => undefined);
  host.process.kill('SIGTERM');
  await host.exited;
}

// ---------------------------------------------------------------- the X11 side

export async function x(command: string, ...args: string[]): Promise<string> {
  const { stdout } = await run(command, args);
  return stdout.trim();
}

async function windowsOf(pid: number, onlyVisible: boolean): Promise<string[]> {
  const args = [
    'search',
    ...(onlyVisible ? ['--onlyvisible'] : []),
    '--pid',
    String(pid),
    '--name',
    `^${TITLE}$`,
  ];
  try {
    return (await x('xdotool', ...args)).split('\n').filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
}

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

export async function geometry(windowId: string): Promise<Geometry> {
  const out = await x('xdotool', 'getwindowgeometry', '--shell', windowId);
  const value = (key: string) =>
    Number(/^(\w+)=(\d+)$/m.exec(out.split('\n').find((l) => l.startsWith(key + '=')) ?? '')?.[2]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

/** The process's visible windows (main window, tray icon, menu). */
export function visibleWindows(pid: number): Promise<string[]> {
  return windowsOf(pid, true);
}

/** Where the window's content starts on the screen (below the title bar). */
export async function contentOrigin(windowId: string): Promise<{ x: number; y: number }> {
  const info = await x('xwininfo', '-id', windowId);
  const value = (name: string) =>
    Number(new RegExp(`Absolute upper-left ${name}:\\s+(-?\\d+)`).exec(info)![1]);
  return { x: value('X'), y: value('Y') };
}

async function shownMainWindow(pid: number): Promise<string | undefined> {
  for (const id of await windowsOf(pid, true)) {
    if ((await geometry(id)).width === 400) return id;
  }
  return undefined;
}

/**
 * The shown main window: the host's 400 px wide window (the tray icon carries the title too).
 * Its id can change when it is shown again: Qt makes a new native window after the always-on-top
 * state changed.
 */
export async function mainWindow(pid: number): Promise<string> {
  return waitFor(() => shownMainWindow(pid), 'the main window');
}

/** Whether the main window is shown: mapped and viewable, so neither hidden nor minimized. */
export async function mainWindowShown(pid: number): Promise<boolean> {
  return (await shownMainWindow(pid)) !== undefined;
}

/** Waits until the main window is shown (true) or hidden or minimized (false). */
export async function mainWindowBecomes(pid: number, shown: boolean): Promise<void> {
  await waitFor(async () => (await mainWindowShown(pid)) === shown, shown ? 'shown' : 'not shown');
}

/** Closes the main window as the user does (Alt+F4), which hides it. */
export async function closeWindow(host: Host): Promise<void> {
  const windowId = await mainWindow(host.pid);
  await x('xdotool', 'windowactivate', '--sync', windowId);
  await x('xdotool', 'key', 'alt+F4');
  await mainWindowBecomes(host.pid, false);
}

/** The tray icon's window, embedded in the tray. */
export async function trayIcon(pid: number): Promise<string> {
  return waitFor(async () => {
    for (const id of await windowsOf(pid, true)) {
      if ((await geometry(id)).width < 64) return id;
    }
    return undefined;
  }, 'the tray icon');
}

export async function netWmState(windowId: string): Promise<string> {
  return x('xprop', '-id', windowId, '_NET_WM_STATE');
}

/** Puts the pointer on the tray icon and presses the button (without releasing it). */
export async function pressTrayIcon(pid: number, button: 1 | 3): Promise<void> {
  const icon = await trayIcon(pid);
  const { x: left, y: top, width, height } = await geometry(icon);
  await x('xdotool', 'mousemove', String(left + width / 2), String(top + height / 2));
  await x('xdotool', 'mousedown', String(button));
}

export async function clickTrayIcon(pid: number, button: 1 | 3): Promise<void> {
  await pressTrayIcon(pid, button);
  await x('xdotool', 'mouseup', String(button));
}

/** Chooses a tray menu entry by keyboard: right click, then Down (first entry) or Up (last). */
async function chooseFromTrayMenu(pid: number, ...keys: ('Down' | 'Up')[]): Promise<void> {
  await clickTrayIcon(pid, 3);
  await new Promise((r) => setTimeout(r, 500));
  await x('xdotool', 'key', ...keys, 'Return');
}

/** "Do Not Disturb", the menu's second entry. */
export function doNotDisturbFromTray(pid: number): Promise<void> {
  return chooseFromTrayMenu(pid, 'Down', 'Down');
}

/** "Show Talvera Phone", the menu's first entry. */
export function showFromTray(pid: number): Promise<void> {
  return chooseFromTrayMenu(pid, 'Down');
}

/** "Quit Application", the menu's last entry; gives the exit status. */
export async function quitFromTray(host: Host): Promise<number | null> {
  await chooseFromTrayMenu(host.pid, 'Up');
  return host.exited;
}

/**
 * Calls an action of one of the page's providers (the engine's `simulateIncomingCall`, the
 * checker's `checkForUpdates`, or a dotted path into the engine: `reminders.remindMe`) with `args`.
 * No screen offers these, so the test reaches them through React's committed tree, the way a
 * developer would from the console.
 */
export async function callProviderAction(
  host: Host,
  action: string,
  ...args: unknown[]
): Promise<void> {
  await host.page.evaluate(
    async (path, given) => {
      type Fiber = { child?: Fiber; sibling?: Fiber; memoizedProps?: { value?: unknown } };
      type Members = Record<string, unknown>;
      const container = document.getElementById('root') as unknown as Members;
      const key = Object.keys(container).find((k) => k.startsWith('__reactContainer$'))!;
      const stack: (Fiber | undefined)[] = [
        (container[key] as { stateNode: { current: Fiber } }).stateNode.current,
      ];
      const names = path.split('.');
      /** The function at the path in `source`, with the object it belongs to. */
      const resolve = (source: Members | undefined) => {
        let owner = source;
        for (const name of names.slice(0, -1)) owner = owner?.[name] as Members | undefined;
        return { owner, run: owner?.[names[names.length - 1]] };
      };
      while (stack.length) {
        const fiber = stack.pop();
        if (!fiber) continue;
        // A provider's value is the actions themselves, or a source of them (the phone engine).
        const value = fiber.memoizedProps?.value as Members | undefined;
        const api =
          typeof value?.getApi === 'function' ? (value.getApi as () => Members)() : undefined;
        for (const source of [api, value]) {
          const { owner, run } = resolve(source);
          if (typeof run === 'function') {
            await (run as (...a: unknown[]) => unknown).apply(owner, given);
            return;
          }
        }
        stack.push(fiber.sibling, fiber.child);
      }
      throw new Error(`no provider offers ${path}`);
    },
    action,
    args,
  );
}
