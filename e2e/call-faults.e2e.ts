// Calls that end truthfully when the network does not play along: a far end that vanishes, a PBX
// that restarts or dies, WebSockets that drop, and calls refused for a reason the user is shown.
import { afterEach, describe, expect, it } from 'vitest';
import { launchBrowser } from './browser';
import { browserPerFile } from './browserPerFile';
import {
  act,
  history,
  openRegisteredPhone,
  reachedAt,
  phoneState,
  rtpCounts,
  waitForCallState,
  type Phone,
} from './callPhones';
import { cutWebSockets, startPbx, stopPbx } from './pbx';

const browser = browserPerFile();

let pbxDown = false;
let opened: Phone[] = [];
afterEach((context) => {
  if (pbxDown) startPbx();
  pbxDown = false;
  // What each phone's engine said, to tell a failure's cause on a machine nobody watched.
  if (context.task.result?.state === 'fail') {
    for (const phone of opened) {
      const lines = phone.console.filter((line) => line.startsWith('SIP Context'));
      console.log(`${phone.extension}:\n${lines.join('\n')}`);
    }
  }
  opened = [];
});

async function phones(...extensions: string[]): Promise<Phone[]> {
  const made = await Promise.all(
    extensions.map((extension) => openRegisteredPhone(browser(), extension)),
  );
  opened.push(...made);
  return made;
}

/** `caller` calls `callee`, who answers; resolves once audio flows and a second has been counted. */
async function connect(caller: Phone, callee: Phone): Promise<void> {
  await act(caller, 'makeCall', callee.extension);
  await waitForCallState(callee, 'Incoming');
  await act(callee, 'answerCall');
  await Promise.all([waitForCallState(caller, 'Active'), waitForCallState(callee, 'Active')]);
  for (const phone of [caller, callee]) {
    await expect.poll(async () => (await rtpCounts(phone)).received).toBeGreaterThan(0);
    await phone.page.waitForFunction(() => window.__talveraEngine!.store.state.callDuration >= 1);
  }
}

/** What the Call screen shows beside its status, kept while it slides away. */
async function callNote(phone: Phone): Promise<string | null> {
  const note = phone.page.getByTestId('call-note');
  return (await note.count()) ? note.textContent() : null;
}

/** The phones are registered again after a drop, and each has refreshed the call. */
async function backOnline(...all: Phone[]): Promise<void> {
  await expect
    .poll(() => all.every((phone) => phone.console.includes('SIP Context: Call refreshed.')), {
      timeout: 20_000,
    })
    .toBe(true);
}

/** Whether the phone's SIP trace shows a BYE arriving after `lines` lines of its console. */
function receivedBye(phone: Phone, lines: number): boolean {
  return phone.console
    .slice(lines)
    .some((line) => line.includes('Received WebSocket text message') && line.includes('BYE sip:'));
}

/** The phone's history holds just one call, with the number, type and some talk time. */
async function expectOneEntryWithTalkTime(phone: Phone, number: string, type: string) {
  const entries = await history(phone);
  expect(entries).toEqual([expect.objectContaining({ number, type })]);
  expect(entries[0].duration).toBeGreaterThanOrEqual(1);
}

describe('media that dies', () => {
  it('ends the call within 15 s of the far end crashing, with one entry that keeps the talk time', async () => {
    // The far end in a browser of its own: a crashed page may take its browser's other pages along.
    const farBrowser = await launchBrowser();
    try {
      const [alice, bob] = await Promise.all([
        openRegisteredPhone(browser(), '2001'),
        openRegisteredPhone(farBrowser, '2002'),
      ]);
      await connect(alice, bob);
      const devtools = await bob.context.newCDPSession(bob.page);
      const crashedAt = Date.now();
      // The crash takes the answer with it, so it is not awaited.
      void devtools.send('Page.crash').catch(() => undefined);
      expect((await reachedAt(alice, 'Idle', crashedAt)) - crashedAt).toBeLessThan(15_000);
      await expectOneEntryWithTalkTime(alice, '2002', 'outgoing');
      expect(await callNote(alice)).toBe('connection lost');
    } finally {
      await farBrowser.close();
    }
  });
});

describe('a dialog across a lost connection', { timeout: 120_000 }, () => {
  it('carries the far end hang-up after the PBX restarted: our phone is Idle within 2 s', async () => {
    const [alice, bob] = await phones('2001', '2002');
    await connect(alice, bob);
    stopPbx();
    pbxDown = true;
    startPbx();
    pbxDown = false;
    await backOnline(alice, bob);
    expect((await phoneState(alice)).callState).toBe('Active');

    const lines = alice.console.length;
    const before = Date.now();
    await act(bob, 'hangupCall');
    const byeAt = await reachedAt(bob, 'Ended', before);
    expect((await reachedAt(alice, 'Idle', byeAt)) - byeAt).toBeLessThan(2000);
    await expect.poll(() => receivedBye(alice, lines)).toBe(true);
    await expectOneEntryWithTalkTime(alice, '2002', 'outgoing');
  });

  it('carries our hang-up after every WebSocket dropped: the far end is Idle within 2 s', async () => {
    const [alice, bob] = await phones('2001', '2002');
    await connect(alice, bob);
    await Promise.all([cutWebSockets(alice.page), cutWebSockets(bob.page)]);
    await backOnline(alice, bob);

    const lines = bob.console.length;
    const before = Date.now();
    await act(alice, 'hangupCall');
    const byeAt = await reachedAt(alice, 'Ended', before);
    expect((await reachedAt(bob, 'Idle', byeAt)) - byeAt).toBeLessThan(2000);
    await expect.poll(() => receivedBye(bob, lines)).toBe(true);
    await expectOneEntryWithTalkTime(bob, '2001', 'incoming');
  });

  it('ends a ringing call on both sides within 3 s of the PBX dying', async () => {
    const [alice, bob] = await phones('2001', '2002');
    await act(alice, 'makeCall', '2002');
    await waitForCallState(bob, 'Incoming');
    const killedAt = Date.now();
    stopPbx();
    pbxDown = true;
    const ended = await Promise.all([
      reachedAt(alice, 'Ended', killedAt),
      reachedAt(bob, 'Ended', killedAt),
    ]);
    expect(Math.max(...ended) - killedAt).toBeLessThan(3000);
    await Promise.all([waitForCallState(alice, 'Idle'), waitForCallState(bob, 'Idle')]);
    expect(await history(alice)).toEqual([expect.objectContaining({ type: 'outgoing' })]);
    expect(await history(bob)).toEqual([expect.objectContaining({ type: 'missed' })]);
    for (const phone of [alice, bob]) expect(await callNote(phone)).toBe('connection lost');
  });
});

describe('the reason a call did not happen', () => {
  it('shows busy to a third caller and declined to a caller turned away', async () => {
    const [alice, bob, carol] = await phones('2001', '2002', '2003');
    await connect(alice, bob);
    await act(carol, 'makeCall', '2002');
    await waitForCallState(carol, 'Ended');
    expect(await callNote(carol)).toBe('busy');
    await act(alice, 'hangupCall');
    await Promise.all([waitForCallState(bob, 'Idle'), waitForCallState(carol, 'Idle')]);

    await act(carol, 'makeCall', '2002');
    await waitForCallState(bob, 'Incoming');
    await bob.page.getByRole('button', { name: 'Decline' }).click();
    await waitForCallState(carol, 'Ended');
    expect(await callNote(carol)).toBe('declined');
    expect(await carol.page.locator('.call-status').textContent()).toBe('CALL ENDED');
  });
});
