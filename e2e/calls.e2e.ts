// Calls between real phones: three browser profiles registered as 2001, 2002 and 2003 on the local
// PBX, talking WebRTC audio to each other over loopback.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchBrowser } from './browser';
import {
  act,
  callStates,
  closePhone,
  history,
  microphoneOn,
  openRegisteredPhone,
  phoneState,
  rtpCounts,
  waitForCallState,
  type Phone,
} from './callPhones';

let browser: Browser;
let alice: Phone; // 2001
let bob: Phone; // 2002, who keeps Alice as "(20) 01" in his contacts
let carol: Phone; // 2003

beforeAll(async () => {
  browser = await launchBrowser();
  [alice, bob, carol] = await Promise.all([
    openRegisteredPhone(browser, '2001'),
    openRegisteredPhone(browser, '2002', [{ id: 'c-1', name: 'Alice Desk', number: '(20) 01' }]),
    openRegisteredPhone(browser, '2003'),
  ]);
}, 90_000);

afterAll(async () => {
  await Promise.all([alice, bob, carol].filter(Boolean).map(closePhone));
  await browser?.close();
});

/** History entries written since `before` entries were there. */
async function newEntries(phone: Phone, before: number) {
  const entries = await history(phone);
  return entries.slice(0, entries.length - before);
}

async function ringBob() {
  await act(alice, 'makeCall', '2002');
  await waitForCallState(bob, 'Incoming');
}

async function bothIdle() {
  await Promise.all([waitForCallState(alice, 'Idle'), waitForCallState(bob, 'Idle')]);
}

/** How long "Ended" showed before "Idle" on the phone's last call, in ms. */
async function endedShownMs(phone: Phone) {
  const states = await callStates(phone);
  const names = states.map((s) => s.state);
  const idle = names.lastIndexOf('Idle');
  const ended = names.slice(0, idle).lastIndexOf('Ended');
  return states[idle].at - states[ended].at;
}

describe('a call between two phones', () => {
  it('rings, is answered, carries audio both ways, takes DTMF, mute and hold, and ends on both sides', async () => {
    const aliceBefore = (await history(alice)).length;
    const bobBefore = (await history(bob)).length;

    await ringBob();
    expect(await phoneState(bob)).toMatchObject({ callerNumber: '2001', callerName: 'Alice Desk' });
    expect((await phoneState(alice)).callState).toBe('Calling');
    // The ringback sounds on the caller's side: a running context with its 440 + 480 Hz tone.
    await alice.page.waitForFunction(() =>
      window.__toneContexts.some(
        ({ context, frequencies }) =>
          context.state === 'running' && frequencies.includes(440) && frequencies.includes(480),
      ),
    );
    // The looped ringtone file actually plays.
    await bob.page.waitForFunction(() =>
      window.__mediaPlays.some(
        (el) => el.src.endsWith('/ringtone.mp3') && el.loop && !el.paused && el.currentTime > 0,
      ),
    );

    // The answer button bounces without end, so it never holds still for an actionability check.
    const answer = bob.page.getByRole('button', { name: 'Answer' });
    await answer.waitFor({ state: 'visible' });
    await answer.click({ force: true });
    await Promise.all([waitForCallState(alice, 'Active'), waitForCallState(bob, 'Active')]);
    const ringtoneStopped = await bob.page.evaluate(() =>
      window.__mediaPlays.filter((el) => el.src.endsWith('/ringtone.mp3')).every((el) => el.paused),
    );
    expect(ringtoneStopped).toBe(true);
    // The one ringback context is closed once the call is answered.
    await alice.page.waitForFunction(() =>
      window.__toneContexts.every(({ context }) => context.state === 'closed'),
    );
    expect(await alice.page.evaluate(() => window.__toneContexts.length)).toBe(1);

    // RTP flows both ways, and each side plays the other through the hidden audio element.
    for (const phone of [alice, bob]) {
      await expect
        .poll(async () => (await rtpCounts(phone)).received, { timeout: 10_000 })
        .toBeGreaterThan(10);
      await phone.page.waitForFunction(() => {
        const audio = document.getElementById('remoteAudio') as HTMLAudioElement | null;
        const stream = audio?.srcObject as MediaStream | null;
        return (
          !!audio &&
          !audio.paused &&
          audio.currentTime > 0.2 &&
          stream?.getAudioTracks().some((track) => track.readyState === 'live')
        );
      });
    }

    // Each key is its own telephone event on Alice's audio sender.
    await alice.page.evaluate(() => {
      const sender = window.__peerConnections
        .at(-1)!
        .getSenders()
        .find((s) => s.track?.kind === 'audio')!;
      (window as unknown as { __tones: string[] }).__tones = [];
      sender.dtmf!.addEventListener('tonechange', (event) =>
        (window as unknown as { __tones: string[] }).__tones.push(event.tone),
      );
    });
    await act(alice, 'sendDtmf', '1');
    await act(alice, 'sendDtmf', '#');
    await alice.page.waitForFunction(() => {
      const tones = (window as unknown as { __tones: string[] }).__tones;
      return tones.filter((tone) => tone !== '').join('') === '1#';
    });

    // Mute and hold switch Alice's microphone track; hold also stops her timer.
    await act(alice, 'toggleMute');
    expect(await microphoneOn(alice)).toBe(false);
    await act(alice, 'toggleMute');
    expect(await microphoneOn(alice)).toBe(true);
    await act(alice, 'toggleHold');
    expect(await microphoneOn(alice)).toBe(false);
    expect((await phoneState(alice)).callState).toBe('Held');
    await act(alice, 'toggleHold');
    expect(await microphoneOn(alice)).toBe(true);
    expect((await phoneState(alice)).callState).toBe('Active');

    await act(alice, 'setCallNotes', '  send the quote  ');
    await alice.page.waitForFunction(() => window.__talveraEngine!.store.state.callDuration >= 2);
    await act(alice, 'hangupCall');
    await Promise.all([waitForCallState(alice, 'Ended'), waitForCallState(bob, 'Ended')]);
    await bothIdle();
    for (const phone of [alice, bob]) {
      expect(await endedShownMs(phone)).toBeGreaterThanOrEqual(1150);
      expect(await endedShownMs(phone)).toBeLessThan(1600);
      expect(await phoneState(phone)).toMatchObject({
        callerNumber: '',
        callDuration: 0,
        isMuted: false,
        isOnHold: false,
        callNotes: '',
      });
    }

    const [aliceEntry, ...aliceMore] = await newEntries(alice, aliceBefore);
    expect(aliceMore).toEqual([]);
    expect(aliceEntry).toMatchObject({
      number: '2002',
      name: 'Unknown Contact',
      type: 'outgoing',
      notes: 'send the quote',
    });
    expect(aliceEntry.duration).toBeGreaterThanOrEqual(2);
    const [bobEntry, ...bobMore] = await newEntries(bob, bobBefore);
    expect(bobMore).toEqual([]);
    expect(bobEntry).toMatchObject({ number: '2001', name: 'Alice Desk', type: 'incoming' });
    expect(bobEntry.duration).toBeGreaterThanOrEqual(2);
    expect(bobEntry).not.toHaveProperty('notes');
  });

  it('ends on both sides when the callee hangs up', async () => {
    const aliceBefore = (await history(alice)).length;
    const bobBefore = (await history(bob)).length;
    await ringBob();
    await act(bob, 'answerCall');
    await Promise.all([waitForCallState(alice, 'Active'), waitForCallState(bob, 'Active')]);
    for (const phone of [alice, bob]) {
      await phone.page.waitForFunction(() => window.__talveraEngine!.store.state.callDuration >= 1);
    }
    await bob.page.getByRole('button', { name: 'End call' }).click();
    await Promise.all([waitForCallState(alice, 'Ended'), waitForCallState(bob, 'Ended')]);
    await bothIdle();
    expect(await newEntries(alice, aliceBefore)).toEqual([
      expect.objectContaining({ number: '2002', type: 'outgoing', duration: expect.any(Number) }),
    ]);
    expect(await newEntries(bob, bobBefore)).toEqual([
      expect.objectContaining({ number: '2001', type: 'incoming', duration: expect.any(Number) }),
    ]);
  });
});

describe('calls that are never answered', () => {
  it('leaves one missed entry on the callee when the caller gives up while it rings', async () => {
    const aliceBefore = (await history(alice)).length;
    const bobBefore = (await history(bob)).length;
    await ringBob();
    await act(alice, 'hangupCall');
    await waitForCallState(bob, 'Ended');
    await bothIdle();
    expect(await newEntries(bob, bobBefore)).toEqual([
      expect.objectContaining({ number: '2001', name: 'Alice Desk', type: 'missed' }),
    ]);
    const aliceEntries = await newEntries(alice, aliceBefore);
    expect(aliceEntries).toEqual([expect.objectContaining({ type: 'outgoing' })]);
    expect(aliceEntries[0]).not.toHaveProperty('duration');
  });

  it('tells the caller 480 when the callee declines', async () => {
    const aliceBefore = (await history(alice)).length;
    const bobBefore = (await history(bob)).length;
    const aliceLines = alice.console.length;
    await ringBob();
    await bob.page.getByRole('button', { name: 'Decline' }).click();
    await waitForCallState(alice, 'Ended');
    await bothIdle();
    expect(alice.console.slice(aliceLines).some((line) => line.includes('SIP/2.0 480'))).toBe(true);
    const aliceEntries = await newEntries(alice, aliceBefore);
    expect(aliceEntries).toEqual([expect.objectContaining({ number: '2002', type: 'outgoing' })]);
    expect(aliceEntries[0]).not.toHaveProperty('duration');
    expect(await newEntries(bob, bobBefore)).toEqual([
      expect.objectContaining({ number: '2001', type: 'missed' }),
    ]);
  });

  it('ends cleanly when the number is not registered', async () => {
    const aliceBefore = (await history(alice)).length;
    await act(alice, 'makeCall', '2009');
    await waitForCallState(alice, 'Ended');
    await waitForCallState(alice, 'Idle');
    const entries = await newEntries(alice, aliceBefore);
    expect(entries).toEqual([expect.objectContaining({ number: '2009', type: 'outgoing' })]);
    expect(entries[0]).not.toHaveProperty('duration');
  });
});

describe('a third caller during a call', () => {
  it('gets 486 Busy Here while the call goes on, and the callee records it as missed', async () => {
    const bobBefore = (await history(bob)).length;
    const carolLines = carol.console.length;
    await ringBob();
    await act(bob, 'answerCall');
    await Promise.all([waitForCallState(alice, 'Active'), waitForCallState(bob, 'Active')]);

    await act(carol, 'makeCall', '2002');
    await waitForCallState(carol, 'Ended');
    expect(carol.console.slice(carolLines).some((line) => line.includes('SIP/2.0 486'))).toBe(true);
    expect(await phoneState(bob)).toMatchObject({ callState: 'Active', callerNumber: '2001' });
    expect(await newEntries(bob, bobBefore)).toEqual([
      expect.objectContaining({ number: '2003', type: 'missed' }),
    ]);
    const received = (await rtpCounts(bob)).received;
    await expect.poll(async () => (await rtpCounts(bob)).received).toBeGreaterThan(received);

    await bob.page.waitForFunction(() => window.__talveraEngine!.store.state.callDuration >= 1);
    await act(alice, 'hangupCall');
    await bothIdle();
    const entries = await newEntries(bob, bobBefore);
    expect(entries.map((entry) => [entry.number, entry.type])).toEqual([
      ['2001', 'incoming'],
      ['2003', 'missed'],
    ]);
  });
});
