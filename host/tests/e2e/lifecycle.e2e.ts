// The phone's life in the tray: close hides, the tray icon toggles, the hidden page keeps its
// pace, "Quit Application" ends the process with 0, and local storage outlives the process.
import { afterEach, describe, expect, it } from 'vitest';
import {
  callProviderAction,
  clickTrayIcon,
  mainWindow,
  mainWindowBecomes,
  mainWindowShown,
  netWmState,
  pressTrayIcon,
  quitFromTray,
  showFromTray,
  startHost,
  stopHost,
  tempHome,
  trayIcon,
  visibleWindows,
  waitFor,
  x,
  type Host,
} from './host';

let host: Host | undefined;
afterEach(() => stopHost(host));

async function closeWithAltF4(windowId: string): Promise<void> {
  await x('xdotool', 'windowactivate', '--sync', windowId);
  await x('xdotool', 'key', 'alt+F4');
}

describe('window and tray', () => {
  it('hides the window on close; the process and the page keep running', async () => {
    host = await startHost();
    const windowId = await mainWindow(host.pid);
    await host.page.evaluate(() => {
      (window as unknown as { ticks: number }).ticks = 0;
      setInterval(() => (window as unknown as { ticks: number }).ticks++, 50);
    });
    await closeWithAltF4(windowId);
    await mainWindowBecomes(host.pid, false);
    await new Promise((r) => setTimeout(r, 1000));
    expect(host.process.exitCode).toBeNull();
    expect(
      await host.page.evaluate(() => (window as unknown as { ticks: number }).ticks),
    ).toBeGreaterThan(5);
    expect(host.page.url()).toBe('http://talvera.localhost/');
  });

  it('toggles the window with left clicks on the tray icon; the menu shows it', async () => {
    host = await startHost();
    const windowId = await mainWindow(host.pid);
    expect(await mainWindowShown(host.pid)).toBe(true);

    // The window goes when the left button comes up, not when it goes down.
    await pressTrayIcon(host.pid, 1);
    await new Promise((r) => setTimeout(r, 500));
    expect(await mainWindowShown(host.pid)).toBe(true);
    await x('xdotool', 'mouseup', '1');
    await mainWindowBecomes(host.pid, false);
    await clickTrayIcon(host.pid, 1);
    await mainWindowBecomes(host.pid, true);
    await waitFor(
      async () => (await x('xdotool', 'getactivewindow')) === (await mainWindow(host!.pid)),
      'focus',
    );

    const icon = await trayIcon(host.pid);
    await clickTrayIcon(host.pid, 3);
    // The menu is a third visible window of the process.
    const menu = await waitFor(async () => {
      const shown = await visibleWindows(host!.pid);
      return shown.find((id) => id !== windowId && id !== icon);
    }, 'the tray menu');
    expect(menu).toBeTruthy();
    await x('xdotool', 'key', 'Escape');
    expect(await mainWindowShown(host.pid)).toBe(true);

    // "Show Talvera Phone" brings the hidden window back.
    await clickTrayIcon(host.pid, 1);
    await mainWindowBecomes(host.pid, false);
    await showFromTray(host.pid);
    await mainWindowBecomes(host.pid, true);
  });

  it('brings the hidden window back and to the front when a call rings', async () => {
    host = await startHost();
    const windowId = await mainWindow(host.pid);
    await host.page.waitForSelector('[aria-label="Call"]');
    await closeWithAltF4(windowId);
    await mainWindowBecomes(host.pid, false);

    await callProviderAction(host, 'simulateIncomingCall');
    await mainWindowBecomes(host.pid, true);
    await host.page.waitForSelector('::-p-aria(Answer)', { visible: true });
    // It becomes the active window and is not left pinned on top once the call has come in. The
    // native window may be made anew when its on-top state changes, so it is looked up each time.
    await waitFor(async () => {
      const active = (await x('xdotool', 'getactivewindow')).trim();
      return active === (await mainWindow(host!.pid));
    }, 'the main window to be active');
    await waitFor(
      async () => !(await netWmState(await mainWindow(host!.pid))).includes('_NET_WM_STATE_ABOVE'),
      'the main window to leave the top layer',
      5_000,
    );
  });

  it('keeps page timers at full speed while the window is hidden', async () => {
    host = await startHost();
    const windowId = await mainWindow(host.pid);
    await closeWithAltF4(windowId);
    await mainWindowBecomes(host.pid, false);
    const measured = await host.page.evaluate(
      () =>
        new Promise<{ visibility: string; meanMs: number; worstMs: number }>((done) => {
          const stamps: number[] = [];
          const timer = setInterval(() => {
            stamps.push(performance.now());
            if (stamps.length < 31) return;
            clearInterval(timer);
            const gaps = stamps.slice(1).map((t, i) => t - stamps[i]);
            done({
              visibility: document.visibilityState,
              meanMs: gaps.reduce((a, b) => a + b, 0) / gaps.length,
              worstMs: Math.max(...gaps),
            });
          }, 100);
        }),
    );
    // The page knows it is hidden, which is when Chromium would align its timers to 1 s: then every
    // gap is about a second. A single late tick of a busy page is not that.
    expect(measured.visibility).toBe('hidden');
    expect(measured.meanMs).toBeLessThan(150);
    expect(measured.worstMs).toBeLessThan(900);
  });

  it('ends with status 0 on "Quit Application" and keeps local storage for the next start', async () => {
    const home = tempHome();
    host = await startHost({ home });
    const marker = `kept-${Date.now()}`;
    await host.page.evaluate((value) => localStorage.setItem('talvera_e2e_marker', value), marker);
    expect(await quitFromTray(host)).toBe(0);

    host = await startHost({ home });
    expect(await host.page.evaluate(() => localStorage.getItem('talvera_e2e_marker'))).toBe(marker);
  });
});
