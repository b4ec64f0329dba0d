// Hold and keypad digits as the far end sees them: a second phone told of our hold by re-INVITE,
// and the softphone (baresip, answering with opus and telephone events at 8000 Hz only, as many SIP
// phones do) receiving digits as RFC 4733 events or as SIP INFO requests.
import { afterAll, afterEach, beforeAll, describe, expect, it, onTestFailed } from 'vitest';
import type { Browser, Locator } from 'playwright-core';
import type { SoftphoneControl } from '../testbed/softphone/control.mjs';
import { launchBrowser } from './browser';
import {
  act,
  closePhone,
  energyHeard,
  rtpCounts,
  microphoneOn,
  openRegisteredPhone,
  phoneState,
  waitForCallState,
  type Phone,
} from './callPhones';
import { softphoneEvent, startSoftphone, SOFTPHONE } from './softphone';

const OPUS_FIRST = 'opus/48000/2,g722/16000/1,pcmu,pcma';

let browser: Browser;
let phone: Phone; // 2006, the phone under test
let second: Phone; // 2007, the far end of the hold
let softphone: SoftphoneControl;

declare global {
  interface Window {
    __sipInfos: string[];
  }
}

beforeAll(async () => {
  browser = await launchBrowser();
  [phone, second, softphone] = await Promise.all([
    openRegisteredPhone(browser, '2006'),
    openRegisteredPhone(browser, '2007'),
    startSoftphone(OPUS_FIRST),
  ]);
  // Every INFO request the phone sends over its SIP connection.
  await phone.page.evaluate(() => {
    window.__sipInfos = [];
    const send = WebSocket.prototype.send;
    WebSocket.prototype.send = function (this: WebSocket, data) {
      if (typeof data === 'string' && data.startsWith('INFO ')) window.__sipInfos.push(data);
      return send.call(this, data);
    };
  });
}, 90_000);

afterAll(async () => {
  softphone?.close();
  await Promise.all([phone, second].filter(Boolean).map(closePhone));
  await browser?.close();
});

afterEach(async () => {
  for (const each of [phone, second]) {
    const { callState } = await phoneState(each);
    if (callState !== 'Idle' && callState !== 'Ended') await act(each, 'hangupCall');
  }
  if ((await softphone.command('listcalls')).includes('[line')) await softphone.command('hangup');
  await Promise.all([waitForCallState(phone, 'Idle'), waitForCallState(second, 'Idle')]);
  await phone.page.evaluate(() => {
    localStorage.removeItem('sip_signal_hold');
    localStorage.removeItem('sip_dtmf_method');
  });
});

const callScreen = (on: Phone): Locator => on.page.getByRole('region', { name: 'Call' });
const holdButton = () => callScreen(phone).getByRole('button', { name: /^(Hold|Unhold)$/ });
const farEndNotes = () => callScreen(second).getByTestId('call-note').allTextContents();

/** Turns a Calls setting on through the Settings screen, as a user does. */
async function chooseInSettings(name: string, pressed: 'switch' | 'segment') {
  await phone.page.locator('.tab-bar').getByRole('button', { name: 'Settings' }).click();
  const settings = phone.page.getByRole('region', { name: 'Settings' });
  if (pressed === 'switch') {
    // The switch sits low on the page, under the tab bar: reached by keyboard, as it can be.
    const toggle = settings.getByRole('checkbox', { name });
    await toggle.focus();
    // Left on by an earlier test, whose stored setting was cleared since: off, then on again.
    if (await toggle.isChecked()) await phone.page.keyboard.press('Space');
    await phone.page.keyboard.press('Space');
    await expect.poll(() => toggle.isChecked()).toBe(true);
  } else
    await settings
      .getByRole('group', { name: 'DTMF Method' })
      .getByRole('button', { name })
      .click();
  await phone.page.locator('.tab-bar').getByRole('button', { name: 'Keypad' }).click();
}

/** The direction of the far end's last answer or offer for our audio ("sendrecv" when unsaid). */
const farEndDirection = () =>
  phone.page.evaluate(() => {
    const sdp = window.__peerConnections.at(-1)?.remoteDescription?.sdp ?? '';
    return /^a=(sendrecv|sendonly|recvonly|inactive)\r?$/m.exec(sdp)?.[1] ?? 'sendrecv';
  });

/** The energy of the sound the second phone receives from us over the next second. */
const energySecondHears = () => energyHeard(second);

describe('hold', () => {
  it('is not pressable while the call is still "Calling", and pressing it changes nothing', async () => {
    const since = softphone.events.length;
    await act(phone, 'makeCall', SOFTPHONE);
    await softphoneEvent(softphone, 'CALL_INCOMING', since);
    await expect.poll(() => holdButton().isDisabled()).toBe(true);
    await act(phone, 'toggleHold');
    expect(await phoneState(phone)).toMatchObject({ callState: 'Calling', isOnHold: false });
    await expect.poll(() => holdButton().isDisabled()).toBe(true);
  });

  it('with "Signal Hold" on, the far end shows it held and hears nothing until Unhold', async () => {
    await chooseInSettings('Signal Hold', 'switch');
    await act(phone, 'makeCall', second.extension);
    await waitForCallState(second, 'Incoming');
    await act(second, 'answerCall');
    await waitForCallState(phone, 'Active');
    await expect.poll(energySecondHears, { timeout: 10_000 }).toBeGreaterThan(0);
    const talking = await energySecondHears();

    await holdButton().click();
    await waitForCallState(phone, 'Held');
    await expect.poll(farEndNotes, { timeout: 10_000 }).toEqual(['on hold']);
    expect(await phoneState(second)).toMatchObject({ isHeldByFarEnd: true, callState: 'Active' });
    expect(await microphoneOn(phone)).toBe(false);
    // Silence at most: a hundredth of the energy of our talking.
    await second.page.waitForTimeout(300);
    expect(await energySecondHears()).toBeLessThan(talking / 100);

    await holdButton().click();
    await waitForCallState(phone, 'Active');
    await expect.poll(farEndNotes, { timeout: 10_000 }).toEqual([]);
    expect((await phoneState(second)).isHeldByFarEnd).toBe(false);
    await expect.poll(energySecondHears, { timeout: 10_000 }).toBeGreaterThan(talking / 2);
  });

  it('with "Signal Hold" on, a softphone nobody here wrote is told, goes quiet, and talks again after Unhold', async () => {
    await chooseInSettings('Signal Hold', 'switch');
    const since = softphone.events.length;
    await act(phone, 'makeCall', SOFTPHONE);
    await softphoneEvent(softphone, 'CALL_INCOMING', since);
    await softphone.command('accept');
    await waitForCallState(phone, 'Active');
    await expect.poll(() => energyHeard(phone), { timeout: 10_000 }).toBeGreaterThan(0);

    await holdButton().click();
    await waitForCallState(phone, 'Held');
    // The softphone's own answer says it only listens now, and it stops sending.
    await expect.poll(farEndDirection, { timeout: 10_000 }).toMatch(/^(recvonly|inactive)$/);
    await phone.page.waitForTimeout(500);
    const held = (await rtpCounts(phone)).received;
    await phone.page.waitForTimeout(1_000);
    expect((await rtpCounts(phone)).received - held).toBeLessThan(5);

    await holdButton().click();
    await waitForCallState(phone, 'Active');
    await expect.poll(farEndDirection, { timeout: 10_000 }).toBe('sendrecv');
    await expect.poll(() => energyHeard(phone), { timeout: 10_000 }).toBeGreaterThan(0);
  });

  it('off, the hold stays on our side: the far end is not told', async () => {
    await act(phone, 'makeCall', second.extension);
    await waitForCallState(second, 'Incoming');
    await act(second, 'answerCall');
    await waitForCallState(phone, 'Active');
    await holdButton().click();
    await waitForCallState(phone, 'Held');
    expect(await microphoneOn(phone)).toBe(false);
    await second.page.waitForTimeout(1_000);
    expect(await farEndNotes()).toEqual([]);
    expect((await phoneState(second)).isHeldByFarEnd).toBe(false);
  });
});

describe('keypad digits to a softphone that answers with opus', () => {
  /** On a failure, what the phone did with the keys and what the softphone reported. */
  function showKeysOnFailure() {
    const since = phone.console.length;
    const eventsSince = softphone.events.length;
    onTestFailed(() => {
      const keys = phone.console.slice(since).filter((line) => /DTMF|codec|offer/i.test(line));
      console.log(
        [...keys, ...softphone.events.slice(eventsSince).map((e) => JSON.stringify(e))].join('\n'),
      );
    });
  }

  async function talkToSoftphone() {
    const since = softphone.events.length;
    await act(phone, 'makeCall', SOFTPHONE);
    await softphoneEvent(softphone, 'CALL_INCOMING', since);
    await softphone.command('accept');
    await waitForCallState(phone, 'Active');
    await callScreen(phone).getByRole('button', { name: 'Keypad' }).click();
    // The softphone answered opus with telephone events at 8000 Hz only: the call moved off opus.
    await expect.poll(sendingCodec, { timeout: 10_000 }).toMatch(/^audio\/(G722|PCMU|PCMA)$/);
  }

  /** The codec of the audio our phone sends now. */
  const sendingCodec = () =>
    phone.page.evaluate(async () => {
      const stats = await window.__peerConnections.at(-1)!.getStats();
      let codecId: string | undefined;
      stats.forEach((report: RTCStats & { kind?: string; codecId?: string }) => {
        if (report.type === 'outbound-rtp' && report.kind === 'audio') codecId = report.codecId;
      });
      return codecId ? (stats.get(codecId) as { mimeType: string }).mimeType : undefined;
    });

  /** Clicks the keys in the page, `gapMs` apart; resolves with the keys a second reached. */
  async function typeKeys(keys: string[], gapMs: number): Promise<number> {
    return phone.page.evaluate(
      async ([pressed, gap]) => {
        const keys = [...document.querySelectorAll<HTMLButtonElement>('.incall-key')];
        const started = performance.now();
        for (const key of pressed) {
          const button = keys.find((b) => b.textContent?.trim() === key)!;
          button.click();
          await new Promise((resolve) => setTimeout(resolve, gap));
        }
        return (pressed.length * 1000) / (performance.now() - started);
      },
      [keys, gapMs] as const,
    );
  }

  /** The digits the softphone reported since `since`, once `count` have arrived. */
  async function digitsReceived(since: number, count: number): Promise<string[]> {
    const digits = () =>
      softphone.events
        .slice(since)
        .filter((event) => event.type === 'CALL_DTMF_START')
        .map((event) => event.param ?? '');
    await expect.poll(() => digits().length, { timeout: 15_000 }).toBeGreaterThanOrEqual(count);
    await phone.page.waitForTimeout(500);
    return digits();
  }

  const infosSent = () => phone.page.evaluate(() => window.__sipInfos.length);

  it('arrive as RFC 4733 events in order, pressed one by one and typed quickly', async () => {
    showKeysOnFailure();
    await talkToSoftphone();
    let since = softphone.events.length;
    await typeKeys(['1', '5', '#', '0'], 600);
    expect(await digitsReceived(since, 4)).toEqual(['1', '5', '#', '0']);

    since = softphone.events.length;
    const rate = await typeKeys(['1', '5', '#', '0', '1', '5', '#', '0'], 60);
    expect(rate).toBeGreaterThanOrEqual(8);
    expect(await digitsReceived(since, 8)).toEqual(['1', '5', '#', '0', '1', '5', '#', '0']);
    expect(await infosSent()).toBe(0);
  });

  it('with "SIP INFO" arrive as INFO requests of application/dtmf-relay, in order', async () => {
    showKeysOnFailure();
    await chooseInSettings('SIP INFO', 'segment');
    await talkToSoftphone();
    const since = softphone.events.length;
    const rate = await typeKeys(['1', '5', '#', '0'], 60);
    expect(rate).toBeGreaterThanOrEqual(8);
    expect(await digitsReceived(since, 4)).toEqual(['1', '5', '#', '0']);
    const infos = await phone.page.evaluate(() => window.__sipInfos);
    expect(infos).toHaveLength(4);
    expect(infos.map((info) => /Signal=(.)/.exec(info)?.[1])).toEqual(['1', '5', '#', '0']);
    expect(infos.every((info) => /Content-Type: application\/dtmf-relay/i.test(info))).toBe(true);
  });
});
