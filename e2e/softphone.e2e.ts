// Calls with a softphone nobody here wrote: baresip as 2010 on the PBX's plain SIP side, its plain
// RTP bridged to our WebRTC audio (ICE, DTLS-SRTP, rtcp-mux) by the testbed's media relay.
import { afterEach, describe, expect, it } from 'vitest';
import type { Locator } from 'playwright-core';
import type { SoftphoneControl } from '../testbed/softphone/control.mjs';
import { act, history, phoneState, rtpCounts, waitForCallState, type Phone } from './callPhones';
import {
  phoneAndSoftphoneForFile,
  softphoneEvent,
  softphoneReceivedPackets,
  SOFTPHONE,
} from './softphone';

let phone: Phone; // 2005
let softphone: SoftphoneControl;
phoneAndSoftphoneForFile('2005', (parties) => ({ phone, softphone } = parties));

// A test that failed half-way leaves no call behind for the next one.
afterEach(async () => {
  const { callState } = await phoneState(phone);
  if (callState !== 'Idle' && callState !== 'Ended') await act(phone, 'hangupCall');
  if ((await softphone.command('listcalls')).includes('[line')) await softphone.command('hangup');
  await waitForCallState(phone, 'Idle');
});

const callScreen = (): Locator => phone.page.getByRole('region', { name: 'Call' });
/** The notes beside the call's status: why it ended, or that the far end holds it. */
const callNotes = () => callScreen().getByTestId('call-note').allTextContents();

/** Waits until our phone has received at least `packets` more audio packets, with sound in them. */
async function hearsSoftphone(packets = 50) {
  const before = await rtpCounts(phone);
  await expect
    .poll(async () => (await rtpCounts(phone)).received - before.received, { timeout: 10_000 })
    .toBeGreaterThanOrEqual(packets);
  expect((await rtpCounts(phone)).receivedEnergy).toBeGreaterThan(before.receivedEnergy);
}

/** RTP packets the softphone logged as received on the call that just closed. */
async function softphoneHeardLastCall(callsBefore: number) {
  await expect.poll(() => softphoneReceivedPackets().length).toBe(callsBefore + 1);
  return softphoneReceivedPackets().at(-1)!;
}

async function callSoftphone() {
  const since = softphone.events.length;
  await act(phone, 'makeCall', SOFTPHONE);
  await softphoneEvent(softphone, 'CALL_INCOMING', since);
}

describe('a call to the softphone', () => {
  it('carries audio both ways, delivers keypad digits as telephone events, and survives its hold', async () => {
    const callsBefore = softphoneReceivedPackets().length;
    await callSoftphone();
    await softphone.command('accept');
    await waitForCallState(phone, 'Active');
    await hearsSoftphone();

    // Keys of the in-call keypad reach the softphone as RFC 4733 events, in order.
    const since = softphone.events.length;
    await callScreen().getByRole('button', { name: 'Keypad' }).click();
    const digits = ['1', '5', '#', '0'];
    for (const digit of digits) {
      await callScreen().getByRole('button', { name: digit, exact: true }).click();
      await softphone.waitForEvent(
        (event) =>
          event.type === 'CALL_DTMF_START' &&
          event.param === digit &&
          softphone.events.indexOf(event) >= since,
      );
    }
    const received = softphone.events
      .slice(since)
      .filter((event) => event.type === 'CALL_DTMF_START')
      .map((event) => event.param);
    expect(received).toEqual(digits);

    // The softphone holds us: the screen says so, and the call stays ours to end.
    await softphone.command('hold');
    await expect.poll(callNotes, { timeout: 10_000 }).toEqual(['on hold']);
    expect(await phoneState(phone)).toMatchObject({ callState: 'Active', isHeldByFarEnd: true });
    // Held, the softphone sends nothing; after its resume its audio is back.
    const held = await rtpCounts(phone);
    await phone.page.waitForTimeout(1_000);
    expect((await rtpCounts(phone)).received - held.received).toBeLessThan(10);
    await softphone.command('resume');
    await expect.poll(callNotes, { timeout: 10_000 }).toEqual([]);
    expect(await phoneState(phone)).toMatchObject({ callState: 'Active', isHeldByFarEnd: false });
    await hearsSoftphone();

    const closed = softphoneEvent(softphone, 'CALL_CLOSED');
    await act(phone, 'hangupCall');
    await closed;
    await waitForCallState(phone, 'Idle');
    // About 50 packets a second reached the softphone for the several seconds of the call.
    expect(await softphoneHeardLastCall(callsBefore)).toBeGreaterThan(150);
  });

  it('shows busy when the softphone turns the call away', async () => {
    const before = (await history(phone)).length;
    await callSoftphone();
    await softphone.command('hangup');
    await expect.poll(callNotes, { timeout: 10_000 }).toEqual(['busy']);
    await waitForCallState(phone, 'Idle');
    expect((await history(phone)).length).toBe(before + 1);
  });
});

describe('a call from the softphone', () => {
  it('rings, carries audio both ways, and ends on our side when the softphone hangs up', async () => {
    const callsBefore = softphoneReceivedPackets().length;
    const before = (await history(phone)).length;
    const since = softphone.events.length;
    await softphone.command('dial', '2005');
    await waitForCallState(phone, 'Incoming');
    expect((await phoneState(phone)).callerNumber).toBe(SOFTPHONE);
    await act(phone, 'answerCall');
    await Promise.all([
      waitForCallState(phone, 'Active'),
      softphoneEvent(softphone, 'CALL_ESTABLISHED', since),
    ]);
    await hearsSoftphone();
    // Two seconds of talk: about 100 of our packets reach the softphone.
    await phone.page.waitForTimeout(2_000);

    await softphone.command('hangup');
    await waitForCallState(phone, 'Idle');
    expect(await softphoneHeardLastCall(callsBefore)).toBeGreaterThan(50);
    const [entry] = await history(phone);
    expect((await history(phone)).length).toBe(before + 1);
    expect(entry).toMatchObject({ number: SOFTPHONE, type: 'incoming' });
  });
});
