// Calls handled from outside the window: the ringing call's notice with its buttons (through the
// notification stand-in on the session bus), the command line's actions handed to the running
// phone, Do Not Disturb, and "Remind Me" with its "Call Back".
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import settings from '../../../build-settings.json';
import {
  callProviderAction,
  closeWindow,
  doNotDisturbFromTray,
  mainWindowBecomes,
  mainWindowShown,
  startAgain,
  startHost,
  stopHost,
  tempHome,
  TITLE,
  waitFor,
  type Host,
} from './host';
import {
  chooseOnNotice,
  startNotificationService,
  type NotificationService,
} from './notifications';

const APP_ID = 'com.talvera.phone';

let host: Host | undefined;
let service: NotificationService | undefined;
afterEach(async () => {
  await stopHost(host);
  host = undefined;
  service?.process.kill();
  service = undefined;
});

/** A phone whose UI has rendered, in mock mode (no account): calls answer and end at once. */
async function phone(): Promise<Host> {
  host = await startHost();
  await host.page.waitForSelector('nav button[aria-current="page"]');
  return host;
}

const callStatus = (phone: Host) =>
  phone.page.$eval('.call-status', (status) => status.textContent?.trim() ?? '');
async function callStatusBecomes(phone: Host, status: string): Promise<void> {
  await waitFor(async () => (await callStatus(phone)) === status, `the call ${status}`);
}
const pill = (phone: Host) =>
  phone.page.$eval('.registration-label', (label) => label.textContent?.trim());

/** A call rings while the window is closed; gives its notice. */
async function ringOutOfSight(phone: Host, notices: NotificationService) {
  const before = notices.notices().length;
  await closeWindow(phone);
  await callProviderAction(phone, 'simulateIncomingCall');
  await callStatusBecomes(phone, 'INCOMING CALL');
  return waitFor(
    () =>
      notices
        .notices()
        .slice(before)
        .find((notice) => notice.summary === 'Incoming call'),
    'the incoming-call notice',
  );
}

describe('the ringing call on the desktop', () => {
  it('rings with an urgent notice whose "Answer" answers it', async () => {
    service = await startNotificationService();
    const phoneHost = await phone();
    const notice = await ringOutOfSight(phoneHost, service);
    expect(notice).toMatchObject({
      appName: 'Talvera Phone',
      body: '101',
      actions: ['default', 'Show Talvera Phone', 'answer', 'Answer', 'decline', 'Decline'],
      hints: { category: 'call.incoming', urgency: 2, 'desktop-entry': APP_ID },
      timeout: 0,
    });
    // The service closes a notice whose button was chosen; the phone has nothing to withdraw.
    await chooseOnNotice(notice.id, 'answer');
    await callStatusBecomes(phoneHost, 'CONNECTED');
  });

  it('"Decline" turns the call away; a call that stops ringing otherwise takes its notice', async () => {
    service = await startNotificationService();
    const phoneHost = await phone();
    const declined = await ringOutOfSight(phoneHost, service);
    await chooseOnNotice(declined.id, 'decline');
    await callStatusBecomes(phoneHost, 'CALL ENDED');

    await waitFor(() => phoneHost.page.$('.call-screen-hidden'), 'the phone idle again');
    const given = await ringOutOfSight(phoneHost, service);
    expect(given.id).not.toBe(declined.id);
    await callProviderAction(phoneHost, 'hangupCall');
    await waitFor(() => service!.closed().includes(given.id), 'the notice withdrawn');
    expect(service.closed()).toEqual([given.id]);
  });

  it('a service without buttons gets a plain notice, which brings the window', async () => {
    service = await startNotificationService({ actions: false });
    const phoneHost = await phone();
    const notice = await ringOutOfSight(phoneHost, service);
    expect(notice.actions).toEqual(['default', 'Show Talvera Phone']);
    // The ringing call raised the window; the user put it away again.
    await mainWindowBecomes(phoneHost.pid, true);
    await closeWindow(phoneHost);
    await chooseOnNotice(notice.id, 'default');
    await mainWindowBecomes(phoneHost.pid, true);
    expect(await callStatus(phoneHost)).toBe('INCOMING CALL');
  });
});

describe('actions from the command line', () => {
  // From a terminal with no display, as over SSH or from a hotkey daemon.
  const act = (phone: Host, ...args: string[]) => startAgain(phone.home, args, { display: false });

  it('answer, mute and hang up the running phone without raising its window', async () => {
    const phoneHost = await phone();
    const nothingRings = await act(phoneHost, '--answer');
    expect(nothingRings).toMatchObject({
      status: 1,
      stderr: 'talvera-phone: No call is ringing.\n',
    });
    expect(await act(phoneHost, '--toggle-mute')).toMatchObject({ status: 1 });

    await callProviderAction(phoneHost, 'simulateIncomingCall');
    await callStatusBecomes(phoneHost, 'INCOMING CALL');
    await closeWindow(phoneHost);
    for (const [option, status] of [
      ['--answer', 'CONNECTED'],
      ['--toggle-mute', 'MUTED'],
      ['--toggle-mute', 'CONNECTED'],
      ['--hangup', 'CALL ENDED'],
    ]) {
      expect(await act(phoneHost, option)).toMatchObject({ status: 0, stderr: '' });
      await callStatusBecomes(phoneHost, status);
    }
    expect(await mainWindowShown(phoneHost.pid)).toBe(false);
  });

  it('--dnd sets Do Not Disturb, which the status pill and Settings show', async () => {
    const phoneHost = await phone();
    expect(await pill(phoneHost)).toBe('Disconnected');
    expect((await act(phoneHost, '--dnd', 'on')).status).toBe(0);
    await waitFor(async () => (await pill(phoneHost)) === 'DND', 'DND in the pill');
    await phoneHost.page.click('nav button:nth-child(4)');
    const dndSwitch = 'input[aria-labelledby$="-label"]';
    const switchOn = () =>
      phoneHost.page.$$eval(dndSwitch, (inputs) =>
        inputs.some(
          (input) =>
            document.getElementById(input.getAttribute('aria-labelledby')!)?.textContent ===
              'Do Not Disturb' && (input as HTMLInputElement).checked,
        ),
      );
    expect(await switchOn()).toBe(true);
    expect((await act(phoneHost, '--dnd', 'toggle')).status).toBe(0);
    await waitFor(async () => (await pill(phoneHost)) === 'Disconnected', 'DND off');
    expect(await switchOn()).toBe(false);

    const refused = await act(phoneHost, '--dnd', 'maybe');
    expect(refused.status).toBe(2);
    expect(refused.stderr).toContain('--dnd takes on, off or toggle');
    expect(refused.stderr).toContain('Usage: talvera-phone');
  });

  it('with no phone running say so and start none', async () => {
    const home = tempHome();
    for (const args of [['--answer'], ['--dnd', 'on']]) {
      const alone = await startAgain(home, args, { display: false });
      expect(alone).toMatchObject({
        status: 3,
        stderr:
          'talvera-phone: no phone is running on this profile; nothing was done, and none was started.\n',
      });
    }
    expect(existsSync(join(home, 'data'))).toBe(false);
  });

  it('--help and --version need no display and start nothing', async () => {
    const home = tempHome();
    const help = await startAgain(home, ['--help'], { display: false });
    expect(help).toMatchObject({ status: 0, stderr: '' });
    expect(help.stdout).toMatch(/^Usage: talvera-phone /);
    expect(await startAgain(home, ['--version'], { display: false })).toMatchObject({
      status: 0,
      stdout: `${TITLE} ${settings.version}\n`,
    });
    const unknown = await startAgain(home, ['--verbose'], { display: false });
    expect(unknown.status).toBe(2);
    expect(unknown.stderr).toMatch(
      /^talvera-phone: unknown option "--verbose"; nothing was done\.\n\nUsage: /,
    );
    expect(existsSync(join(home, 'data'))).toBe(false);
  });
});

describe('the tray', () => {
  it('"Do Not Disturb" in its menu turns it on and off', async () => {
    const phoneHost = await phone();
    await doNotDisturbFromTray(phoneHost.pid);
    await waitFor(async () => (await pill(phoneHost)) === 'DND', 'DND in the pill');
    await doNotDisturbFromTray(phoneHost.pid);
    await waitFor(async () => (await pill(phoneHost)) === 'Disconnected', 'DND off');
  });
});

describe('Remind Me', () => {
  it('declines the call; the reminder comes later, and its "Call Back" dials the caller', async () => {
    service = await startNotificationService();
    const phoneHost = await phone();
    // A mock account: registered at once, and calls it places ring without a PBX.
    await callProviderAction(phoneHost, 'registerSip', {
      username: '2001',
      domain: 'example.com',
      password: '',
      websocketUrl: '',
    });
    await waitFor(async () => (await pill(phoneHost)) === 'Connected', 'registered');
    await callProviderAction(phoneHost, 'simulateIncomingCall');
    await callStatusBecomes(phoneHost, 'INCOMING CALL');
    await callProviderAction(phoneHost, 'reminders.remindMe', 1500);
    await callStatusBecomes(phoneHost, 'CALL ENDED');
    const reminder = await waitFor(
      () => service!.notices().find((notice) => notice.summary === 'Call back'),
      'the reminder',
    );
    expect(reminder).toMatchObject({
      body: '101',
      actions: ['default', 'Show Talvera Phone', 'call-back', 'Call Back'],
      hints: { category: 'call' },
    });
    await closeWindow(phoneHost);
    await chooseOnNotice(reminder.id, 'call-back');
    await mainWindowBecomes(phoneHost.pid, true);
    // A mock call is answered 2 s after it is placed.
    await waitFor(
      async () => ['DIALING...', 'CONNECTED'].includes(await callStatus(phoneHost)),
      'the call back placed',
    );
    expect(
      await phoneHost.page.$eval('.call-screen-overlay', (overlay) => overlay.textContent),
    ).toContain('101');
  });
});
