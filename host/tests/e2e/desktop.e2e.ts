// The phone on the desktop: one phone per profile (a second start, a calling link through
// xdg-open, a socket left by a crash), the login autostart entry and its hidden start, and the
// missed-call notice on the session bus's notification service (a stand-in that records them).
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { afterEach, describe, expect, it } from 'vitest';
import {
  HOST_BINARY,
  ROOT,
  callProviderAction,
  closeWindow,
  homeEnvironment,
  mainWindow,
  mainWindowBecomes,
  mainWindowShown,
  startAgain,
  startHost,
  stopHost,
  tempHome,
  trayIcon,
  waitFor,
  x,
  type Host,
} from './host';
import {
  chooseOnNotice,
  startNotificationService,
  type Notice,
  type NotificationService,
} from './notifications';

const run = promisify(execFile);
const APP_ID = 'com.talvera.phone';

const hosts: Host[] = [];
afterEach(async () => {
  for (const host of hosts.splice(0)) await stopHost(host);
});
/** A phone whose UI has rendered (the page starts it 1250 ms after loading). */
async function phone(options: Parameters<typeof startHost>[0] = {}): Promise<Host> {
  const host = await startHost(options);
  hosts.push(host);
  await host.page.waitForSelector('nav button[aria-current="page"]');
  return host;
}

const dialerNumber = (host: Host) =>
  host.page.$eval('input[aria-label="Phone number"]', (field) => (field as HTMLInputElement).value);
const activeTab = (host: Host) =>
  host.page.$eval('nav button[aria-current="page"]', (button) => button.textContent?.trim());

/** The page shows `number` in the Keypad, on the Keypad tab. */
async function keypadShows(host: Host, number: string): Promise<void> {
  await waitFor(async () => (await dialerNumber(host)) === number, `${number} in the Keypad`);
  expect(await activeTab(host)).toBe('Keypad');
}

const instanceSockets = () =>
  readdirSync(process.env.XDG_RUNTIME_DIR!).filter((name) => name.startsWith(APP_ID));

describe('one phone per profile', () => {
  it('a second start hands tel:2002 to the running phone, which shows it, and exits 0', async () => {
    const host = await phone();
    await host.page.click('nav button:nth-child(2)'); // Recents, away from the Keypad
    await closeWindow(host);

    const second = await startAgain(host.home, ['tel:2002', 'mailto:someone@example.org']);
    expect(second.status).toBe(0);
    await mainWindowBecomes(host.pid, true);
    await keypadShows(host, '2002');
    await waitFor(() => host.stderr().includes('ignoring the argument "mailto:'), 'the log line');

    // Another profile is another phone.
    const other = await phone();
    expect(other.pid).not.toBe(host.pid);
    expect(await dialerNumber(other)).toBe('');
  });

  it('xdg-open with the phone as the sip: handler reaches the running phone', async () => {
    const host = await phone();
    const env = homeEnvironment(host.home);
    const applications = join(env.XDG_DATA_HOME!, 'applications');
    mkdirSync(applications, { recursive: true });
    const entry = readFileSync(join(ROOT, 'host/packaging/app.desktop.in'), 'utf8')
      .replaceAll('@PRODUCT_NAME@', 'Talvera Phone')
      .replaceAll('@APP_ID@', APP_ID)
      .replaceAll('@EXECUTABLE@', HOST_BINARY);
    writeFileSync(join(applications, `${APP_ID}.desktop`), entry);
    await run('xdg-mime', ['default', `${APP_ID}.desktop`, 'x-scheme-handler/sip'], { env });

    await run('xdg-open', ['sip:3003@pbx.example.org;transport=ws'], { env });
    await keypadShows(host, '3003');
  });

  it('a socket left by a crashed phone does not stop the next one', async () => {
    const home = tempHome();
    const crashed = await phone({ home });
    const sockets = instanceSockets();
    crashed.process.kill('SIGKILL');
    await crashed.exited;
    expect(instanceSockets()).toEqual(sockets); // still there

    const next = await phone({ home });
    await mainWindow(next.pid);
    const second = await startAgain(home, ['callto:+15550100']);
    expect(second.status).toBe(0);
    await keypadShows(next, '+15550100');
  });
});

describe('start at login', () => {
  const autostartEntry = (host: Host) =>
    join(homeEnvironment(host.home).XDG_CONFIG_HOME!, 'autostart', `${APP_ID}.desktop`);

  it('the Settings switch writes the entry that starts this phone hidden, and removes it', async () => {
    const host = await phone();
    await host.page.click('nav button:nth-child(4)');
    const switchFor = async (label: string) =>
      host.page.evaluateHandle((text) => {
        const name = [...document.querySelectorAll('.switch-label')].find(
          (element) => element.textContent === text,
        );
        return name!.closest('label')!.querySelector('input')!;
      }, label);
    const toggle = await switchFor('Start at Login');
    expect(await toggle.evaluate((input) => input.checked)).toBe(false);

    await toggle.evaluate((input) => input.click());
    await waitFor(() => existsSync(autostartEntry(host)), 'the autostart entry');
    expect(readFileSync(autostartEntry(host), 'utf8')).toContain(
      `\nExec="${HOST_BINARY}" --hidden\n`,
    );
    await toggle.evaluate((input) => input.click());
    await waitFor(() => !existsSync(autostartEntry(host)), 'the entry removed');
  });

  it('--hidden starts in the tray without the window; the tray brings it', async () => {
    const host = await phone({ args: ['--hidden'] });
    await trayIcon(host.pid);
    await new Promise((r) => setTimeout(r, 1000));
    expect(await mainWindowShown(host.pid)).toBe(false);
    const again = await startAgain(host.home, []);
    expect(again.status).toBe(0);
    await mainWindowBecomes(host.pid, true);
  });
});

describe('missed-call notice', () => {
  let service: NotificationService | undefined;
  afterEach(() => {
    service?.process.kill();
    service = undefined;
  });

  /** Starts the notification stand-in; gives the missed-call notices it has recorded so far. */
  async function notificationService(): Promise<() => Notice[]> {
    service = await startNotificationService();
    const shown = service;
    return () => shown.notices().filter((notice) => notice.summary === 'Missed call');
  }

  it('a call missed while hidden raises one notice; choosing it shows Recents', async () => {
    const notices = await notificationService();
    const host = await phone();
    await closeWindow(host);
    await callProviderAction(host, 'simulateIncomingCall');
    await mainWindowBecomes(host.pid, true); // the ringing call brings the window up
    await callProviderAction(host, 'hangupCall');

    const [notice] = await waitFor(() => notices().length > 0 && notices(), 'the notice');
    await new Promise((r) => setTimeout(r, 1000));
    expect(notices()).toHaveLength(1);
    expect(notice).toMatchObject({
      appName: 'Talvera Phone',
      appIcon: APP_ID,
      summary: 'Missed call',
      body: '101',
      actions: ['default', 'Show Recents'],
      hints: { 'desktop-entry': APP_ID, category: 'call.unanswered' },
    });

    await closeWindow(host);
    await chooseOnNotice(notice.id, 'default');
    await mainWindowBecomes(host.pid, true);
    await waitFor(async () => (await activeTab(host)) === 'Recents', 'the Recents tab');
  });

  it('a hostile caller reaches the notification service as escaped plain text', async () => {
    const notices = await notificationService();
    const host = await phone();
    // The From user part as SIP.js decodes it from sip:%3Cb%3E…: markup a service would render.
    const caller = '<b>Boss</b> <a href="https://evil.example">x</a> <img src="/etc/hosts"/> &';
    await host.page.evaluate(
      (text) => window.__TALVERA_HOST__!.core.invoke('notify_missed_call', { caller: text }),
      caller,
    );
    const [notice] = await waitFor(() => notices().length > 0 && notices(), 'the notice');
    expect(notice.body).toBe(
      '&lt;b&gt;Boss&lt;/b&gt; &lt;a href="https://evil.example"&gt;x&lt;/a&gt; ' +
        '&lt;img src="/etc/hosts"/&gt; &amp;',
    );
  });

  it('a call missed in plain sight raises none', async () => {
    const notices = await notificationService();
    const host = await phone();
    const windowId = await mainWindow(host.pid);
    await x('xdotool', 'windowactivate', '--sync', windowId);
    await waitFor(() => host.page.evaluate(() => document.hasFocus()), 'page focus');
    await callProviderAction(host, 'simulateIncomingCall');
    await callProviderAction(host, 'hangupCall');
    await new Promise((r) => setTimeout(r, 1500));
    expect(notices()).toEqual([]);
  });
});
