// A second line on three phones of the testbed PBX, and transfers with the real softphone: Add Call
// with the first call held by signalling, Swap, attended and blind transfer, a transfer the target
// turns away, a transfer the softphone makes of its call with us, and a three-way call of ours
// with the softphone and a phone whose microphone plays a tone.
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, Locator } from 'playwright-core';
import type { SoftphoneControl } from '../testbed/softphone/control.mjs';
import { launchBrowser } from './browser';
import {
  act,
  closePhone,
  endEveryCall,
  history,
  openRegisteredPhone,
  phoneState,
  waitForCallState,
  type Phone,
} from './callPhones';
import { newestRecording, tonePower, toneWav } from '../testbed/softphone/recording';
import { softphoneEvent, startSoftphone, SOFTPHONE } from './softphone';

let browser: Browser;
let a: Phone; // 2003
let b: Phone; // 2004, the phone with two lines
let c: Phone; // 2005
let softphone: SoftphoneControl;

beforeAll(async () => {
  browser = await launchBrowser();
  [a, b, c, softphone] = await Promise.all([
    openRegisteredPhone(browser, '2003'),
    openRegisteredPhone(browser, '2004'),
    openRegisteredPhone(browser, '2005'),
    startSoftphone(),
  ]);
}, 90_000);

afterAll(async () => {
  softphone?.close();
  await Promise.all([a, b, c].filter(Boolean).map(closePhone));
  await browser?.close();
});

afterEach(async () => {
  if ((await softphone.command('listcalls')).includes('[line')) await softphone.command('hangup');
  for (const phone of [a, b, c]) await endEveryCall(phone);
  await Promise.all([a, b, c].map((phone) => waitForCallState(phone, 'Idle')));
  await Promise.all(
    [a, b, c].map((phone) =>
      phone.page.waitForFunction(() => !window.__talveraEngine!.store.state.otherCalls.length),
    ),
  );
  await Promise.all([a, b, c].map((phone) => act(phone, 'clearHistory')));
});

const callScreen = (on: Phone): Locator => on.page.getByRole('region', { name: 'Call' });

/** The energy of the audio the phone received on its calls' connections over 1.5 s, by connection. */
async function energyHeard(phone: Phone): Promise<number[]> {
  const read = () =>
    phone.page.evaluate(async () =>
      Promise.all(
        window.__peerConnections.map(async (peer) => {
          if (peer.connectionState !== 'connected') return 0;
          let energy = 0;
          (await peer.getStats()).forEach((report: RTCStats & { kind?: string }) => {
            if (report.type === 'inbound-rtp' && report.kind === 'audio') {
              energy += (report as RTCInboundRtpStreamStats).totalAudioEnergy ?? 0;
            }
          });
          return energy;
        }),
      ),
    );
  const before = await read();
  await phone.page.waitForTimeout(1_500);
  const after = await read();
  return after.map((energy, index) => energy - (before[index] ?? 0));
}

/** The energy the phone's newest open call connection received over 1.5 s. */
async function energyOnCall(phone: Phone): Promise<number> {
  return [...(await energyHeard(phone))].reverse().find((energy) => energy > 0) ?? 0;
}

const total = (energies: number[]) => energies.reduce((sum, energy) => sum + energy, 0);

/** `caller` calls `callee`, which answers; both talk. */
async function connect(caller: Phone, callee: Phone) {
  await act(caller, 'makeCall', callee.extension);
  await waitForCallState(callee, 'Incoming');
  await act(callee, 'answerCall');
  await waitForCallState(caller, 'Active');
  await waitForCallState(callee, 'Active');
}

/** Opens B's Add Call sheet, types `number` and presses `action`. */
async function fromAddCallSheet(number: string, action: 'Call' | 'Transfer') {
  await callScreen(b).getByRole('button', { name: 'Add Call' }).click();
  const sheet = b.page.getByRole('dialog', { name: 'Add Call' });
  await sheet.getByRole('textbox', { name: 'Number' }).fill(number);
  await sheet.getByRole('button', { name: action, exact: true }).click();
}

const talkingWith = (phone: Phone, number: string) =>
  phone.page.waitForFunction(
    (wanted) => {
      const state = window.__talveraEngine!.store.state;
      return state.callState === 'Active' && state.callerNumber === wanted;
    },
    number,
    { timeout: 20_000 },
  );

describe('two calls on one phone', () => {
  it('Add Call holds the first, Swap moves the audio, Transfer connects the two and leaves us idle', async () => {
    await connect(a, b);
    await fromAddCallSheet(c.extension, 'Call');
    await waitForCallState(c, 'Incoming');
    expect((await phoneState(a)).isHeldByFarEnd).toBe(true);
    await act(c, 'answerCall');
    await talkingWith(b, c.extension);
    const strip = callScreen(b).getByTestId('other-call');
    await expect.poll(() => strip.textContent()).toContain('On Hold');

    // Only the active party hears B, and B hears nothing from the held one: silence at most, a
    // hundredth of the energy of talking.
    await expect.poll(() => energyOnCall(c), { timeout: 10_000 }).toBeGreaterThan(0);
    const talking = await energyOnCall(c);
    expect(total(await energyHeard(a))).toBeLessThan(talking / 100);

    await strip.getByRole('button', { name: /^Swap/ }).click();
    await talkingWith(b, a.extension);
    await expect.poll(() => energyOnCall(a), { timeout: 10_000 }).toBeGreaterThan(talking / 2);
    expect(total(await energyHeard(c))).toBeLessThan(talking / 100);
    const [fromA, fromC] = (await energyHeard(b)).slice(-2);
    expect(fromA).toBeGreaterThan(talking / 2);
    expect(fromC).toBeLessThan(talking / 100);

    await callScreen(b).getByTestId('other-call').getByRole('button', { name: /^Swap/ }).click();
    await talkingWith(b, c.extension);
    await expect.poll(() => energyOnCall(c), { timeout: 10_000 }).toBeGreaterThan(0);

    await callScreen(b).getByRole('button', { name: 'Transfer' }).click();
    await Promise.all([talkingWith(a, c.extension), talkingWith(c, a.extension)]);
    await waitForCallState(b, 'Idle');
    expect((await phoneState(b)).otherCalls).toEqual([]);
    await expect.poll(() => energyOnCall(a), { timeout: 10_000 }).toBeGreaterThan(0);
    await expect.poll(() => energyOnCall(c), { timeout: 10_000 }).toBeGreaterThan(0);
    const entries = await history(b);
    expect(
      entries.map(({ number, type, transferredTo }) => ({ number, type, transferredTo })),
    ).toEqual(
      expect.arrayContaining([
        { number: a.extension, type: 'incoming', transferredTo: c.extension },
        { number: c.extension, type: 'outgoing', transferredTo: a.extension },
      ]),
    );
    expect(entries).toHaveLength(2);
  }, 150_000);

  it('Hang Up on the active call leaves the held one with Resume', async () => {
    await connect(a, b);
    await fromAddCallSheet(c.extension, 'Call');
    await waitForCallState(c, 'Incoming');
    await act(c, 'answerCall');
    await talkingWith(b, c.extension);
    await callScreen(b).getByRole('button', { name: 'End call' }).click();
    await waitForCallState(b, 'Idle');
    const resume = callScreen(b).getByRole('button', { name: /^Resume/ });
    await resume.click();
    await talkingWith(b, a.extension);
    await expect.poll(() => energyOnCall(a), { timeout: 10_000 }).toBeGreaterThan(0);
    expect((await phoneState(a)).isHeldByFarEnd).toBe(false);
  });
});

describe('blind transfer from the Add Call sheet', () => {
  it('passes A on to C and ends our call once C answered', async () => {
    await connect(a, b);
    // Every transfer note B shows: "Transferred" shows only until B's ended call leaves the screen.
    await b.page.evaluate(() => {
      const notes: string[] = [];
      Object.assign(window, { __transferNotes: notes });
      window.__talveraEngine!.store.subscribe((state, previous) => {
        if (state.transferNote && state.transferNote !== previous.transferNote) {
          notes.push(state.transferNote);
        }
      });
    });
    await fromAddCallSheet(c.extension, 'Transfer');
    await waitForCallState(c, 'Incoming');
    expect((await phoneState(c)).callerNumber).toBe(a.extension);
    await act(c, 'answerCall');
    await talkingWith(a, c.extension);
    await waitForCallState(b, 'Idle');
    const notes = () =>
      b.page.evaluate(() => (window as unknown as { __transferNotes: string[] }).__transferNotes);
    expect(await notes()).toEqual(['Transferring…', 'Transferred']);
    expect(await history(b)).toMatchObject([{ number: a.extension, transferredTo: c.extension }]);
    await expect.poll(() => energyOnCall(c), { timeout: 10_000 }).toBeGreaterThan(0);
  });

  it('keeps the call and says why when the target is busy', async () => {
    await connect(a, b);
    const since = softphone.events.length;
    await fromAddCallSheet(SOFTPHONE, 'Transfer');
    await softphoneEvent(softphone, 'CALL_INCOMING', since);
    await softphone.command('hangup');
    await expect
      .poll(() => callScreen(b).getByTestId('call-note').textContent(), { timeout: 15_000 })
      .toBe('busy');
    expect(await phoneState(b)).toMatchObject({ callState: 'Active', callerNumber: a.extension });
    await expect.poll(() => energyOnCall(a), { timeout: 10_000 }).toBeGreaterThan(0);
  });
});

describe('transfers with the real softphone', () => {
  it('our blind transfer passes its call on to one of our phones', async () => {
    const since = softphone.events.length;
    await softphone.command('dial', b.extension);
    await waitForCallState(b, 'Incoming');
    await act(b, 'answerCall');
    await softphoneEvent(softphone, 'CALL_ESTABLISHED', since);
    await act(b, 'transferCall', c.extension);
    await waitForCallState(c, 'Incoming');
    expect((await phoneState(c)).callerNumber).toBe(SOFTPHONE);
    await act(c, 'answerCall');
    await waitForCallState(b, 'Idle');
    expect(await history(b)).toMatchObject([{ number: SOFTPHONE, transferredTo: c.extension }]);
    await expect.poll(() => energyOnCall(c), { timeout: 10_000 }).toBeGreaterThan(0);
  });

  it('its transfer of our call is followed: we call the target', async () => {
    const since = softphone.events.length;
    await act(a, 'makeCall', SOFTPHONE);
    await softphoneEvent(softphone, 'CALL_INCOMING', since);
    await softphone.command('accept');
    await waitForCallState(a, 'Active');
    await softphone.command('transfer', `sip:${c.extension}@127.0.0.1`);
    await waitForCallState(c, 'Incoming');
    expect(await phoneState(a)).toMatchObject({ callState: 'Calling', callerNumber: c.extension });
    await act(c, 'answerCall');
    await talkingWith(a, c.extension);
    await expect.poll(() => energyOnCall(a), { timeout: 10_000 }).toBeGreaterThan(0);
    await expect
      .poll(async () => (await history(a)).map((entry) => entry.number))
      .toEqual([SOFTPHONE]);
    expect((await history(a))[0].transferredTo).toBe(c.extension);
  });
});

describe('call waiting', () => {
  /** A talks with B; C calls B, with "Call Waiting" set as given. */
  async function callWhileTalking(waiting: boolean) {
    await b.page.evaluate((on) => localStorage.setItem('sip_call_waiting', String(on)), waiting);
    await connect(a, b);
    await act(c, 'makeCall', b.extension);
  }

  const waitingStrip = () => callScreen(b).getByTestId('other-call');

  afterEach(() => b.page.evaluate(() => localStorage.removeItem('sip_call_waiting')));

  it('off: the second caller hears busy, as before', async () => {
    await callWhileTalking(false);
    await waitForCallState(c, 'Ended');
    expect((await phoneState(c)).callEndReason).toBe('busy');
    expect(await phoneState(b)).toMatchObject({ callerNumber: a.extension, otherCalls: [] });
  });

  it('on: the caller waits with a tone; Answer holds the first call and talks to the second', async () => {
    await callWhileTalking(true);
    await expect.poll(() => waitingStrip().textContent()).toContain('Waiting');
    // The tone is a looped wave on an audio element, which can play where the call is heard.
    const toneSounds = () =>
      b.page.evaluate(() =>
        window.__mediaPlays.some(
          (media) => media.src.startsWith('data:audio/wav') && media.loop && !media.paused,
        ),
      );
    await expect.poll(toneSounds).toBe(true);
    await waitingStrip()
      .getByRole('button', { name: /^Answer/ })
      .click();
    await Promise.all([talkingWith(b, c.extension), waitForCallState(c, 'Active')]);
    expect(await toneSounds()).toBe(false);
    expect((await phoneState(a)).isHeldByFarEnd).toBe(true);
    await expect.poll(() => energyOnCall(c), { timeout: 10_000 }).toBeGreaterThan(0);
  });

  it('End & Answer ends the first call; Decline turns the caller away as busy', async () => {
    await callWhileTalking(true);
    await waitingStrip()
      .getByRole('button', { name: /^End & Answer/ })
      .click();
    await talkingWith(b, c.extension);
    await waitForCallState(a, 'Idle');
    await act(b, 'hangupCall');
    await Promise.all([waitForCallState(b, 'Idle'), waitForCallState(c, 'Idle')]);

    await callWhileTalking(true);
    await waitingStrip()
      .getByRole('button', { name: /^Decline/ })
      .click();
    await waitForCallState(c, 'Ended');
    expect((await phoneState(c)).callEndReason).toBe('busy');
    expect(await phoneState(b)).toMatchObject({ callerNumber: a.extension, otherCalls: [] });
    expect((await history(b))[0]).toMatchObject({ number: c.extension, type: 'missed' });
  });

  it('a caller who gives up while waiting is a missed call', async () => {
    await callWhileTalking(true);
    await expect.poll(() => waitingStrip().textContent()).toContain('Waiting');
    await act(c, 'hangupCall');
    await expect.poll(async () => (await phoneState(b)).otherCalls).toEqual([]);
    expect((await history(b))[0]).toMatchObject({ number: c.extension, type: 'missed' });
    expect((await phoneState(b)).callState).toBe('Active');
  });
});

describe('a three-way call', () => {
  const TONE = 1730; // D's microphone: no harmonic of the fake microphone's beep
  const records = mkdtempSync(join(tmpdir(), 'talvera-merge-'));
  let toneBrowser: Browser;
  let d: Phone; // 2009

  beforeAll(async () => {
    softphone.close();
    const toneFile = join(records, 'tone.wav');
    writeFileSync(toneFile, toneWav(TONE, 10));
    toneBrowser = await launchBrowser([`--use-file-for-fake-audio-capture=${toneFile}`]);
    // The softphone records what it hears and echoes it back.
    [d, softphone] = await Promise.all([
      openRegisteredPhone(toneBrowser, '2009'),
      startSoftphone(undefined, records),
    ]);
  }, 90_000);

  afterAll(async () => {
    if (d) await closePhone(d);
    await toneBrowser?.close();
    rmSync(records, { recursive: true, force: true });
  });

  /** Half seconds of the softphone's newest recording in which D's tone sounds. */
  const secondsOfTone = () => {
    const { samples, rate } = newestRecording(records);
    const step = rate / 2;
    let windows = 0;
    for (let at = 0; at + step <= samples.length; at += step) {
      if (tonePower(samples.subarray(at, at + step), rate, TONE) > 1e12) windows += 1;
    }
    return windows / 2;
  };

  it('Merge mixes D and the softphone through us; when the softphone leaves, D goes on', async () => {
    await connect(b, d);
    // The softphone is called second: its echo stays as it started, never held and resumed.
    const since = softphone.events.length;
    await fromAddCallSheet(SOFTPHONE, 'Call');
    await softphoneEvent(softphone, 'CALL_INCOMING', since);
    await softphone.command('accept');
    await talkingWith(b, SOFTPHONE);
    // With B muted, what each far end hears of the other can only come through the mix.
    await callScreen(b).getByRole('button', { name: 'Mute' }).click();
    await b.page.waitForTimeout(1_000);
    const unmerged = await energyOnCall(d);

    const strip = callScreen(b).getByTestId('other-call');
    await strip.getByRole('button', { name: /^Merge/ }).click();
    await expect.poll(() => strip.textContent()).toContain('In Conference');
    expect(await callScreen(b).getByRole('status').textContent()).toBe('CONFERENCE · MUTED');
    // D hears its own tone back from the softphone, which echoes what B sends it: D's voice.
    expect(unmerged).toBeLessThan(0.0005);
    await expect.poll(() => energyOnCall(d), { timeout: 10_000 }).toBeGreaterThan(0.002);
    await b.page.waitForTimeout(3_000);

    // The softphone, the current party, hangs up: D becomes the call.
    await softphone.command('hangup');
    await talkingWith(b, d.extension);
    expect((await phoneState(b)).otherCalls).toEqual([]);
    // B's own microphone is back on D's call, and the mix is closed.
    await callScreen(b).getByRole('button', { name: 'Mute' }).click();
    await expect.poll(() => energyOnCall(d), { timeout: 10_000 }).toBeGreaterThan(0);
    expect(
      await b.page.evaluate(() =>
        window.__toneContexts.every(({ context }) => context.state === 'closed'),
      ),
    ).toBe(true);

    await expect.poll(() => readdirSync(records).some((n) => n.endsWith('-dec.wav'))).toBe(true);
    // The recording is complete once the softphone has closed the call.
    await b.page.waitForTimeout(2_000);
    expect(secondsOfTone()).toBeGreaterThanOrEqual(2);

    await act(b, 'hangupCall');
    await waitForCallState(d, 'Idle');
    const numbers = (await history(b)).map((entry) => entry.number);
    expect(numbers.sort()).toEqual([d.extension, SOFTPHONE].sort());
  }, 120_000);
});
