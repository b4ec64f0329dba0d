// Several calls on one phone (B, 2004) against real far ends: copies of our phone through the
// testbed PBX (A 2003, C 2005, D 2006) and the testbed's softphone (baresip, 2010). The sequences
// users and PBXs produce: a caller answered while Add Call still rings out, an INVITE with Replaces
// naming the call put aside, Do Not Disturb during a call, a REFER to another domain, and a merge
// (heard on our side, and by each party from the other, also across a microphone change).
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import type { SoftphoneControl } from '../testbed/softphone/control.mjs';
import { FINISH_DIALLING_NOTICE } from '../ui/engine/callWaiting';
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
import { softphoneEvent, startSoftphone, SOFTPHONE } from './softphone';

let browser: Browser;
let a: Phone;
let b: Phone; // the phone with several calls
let c: Phone;
let d: Phone;
let softphone: SoftphoneControl;

beforeAll(async () => {
  browser = await launchBrowser();
  const started = startSoftphone();
  // One after another: four pages loading at once outlast the load's bound on a busy machine.
  a = await openRegisteredPhone(browser, '2003');
  b = await openRegisteredPhone(browser, '2004');
  c = await openRegisteredPhone(browser, '2005');
  d = await openRegisteredPhone(browser, '2006');
  softphone = await started;
}, 180_000);

afterAll(async () => {
  softphone?.close();
  await Promise.all([a, b, c, d].filter(Boolean).map(closePhone));
  await browser?.close();
});

afterEach(async () => {
  if ((await softphone.command('listcalls')).includes('[line')) await softphone.command('hangup');
  await b.page.evaluate(() => {
    const engine = window.__talveraEngine!;
    engine.settings.doNotDisturb.set(false);
    localStorage.removeItem('sip_call_waiting');
  });
  for (const phone of [b, a, c, d]) await endEveryCall(phone);
  await Promise.all([a, b, c, d].map((phone) => waitForCallState(phone, 'Idle')));
  await Promise.all([a, b, c, d].map((phone) => act(phone, 'clearHistory')));
});

/** `caller` calls `callee`, which answers. */
async function connect(caller: Phone, callee: Phone) {
  await act(caller, 'makeCall', callee.extension);
  await waitForCallState(callee, 'Incoming');
  await act(callee, 'answerCall');
  await Promise.all([waitForCallState(caller, 'Active'), waitForCallState(callee, 'Active')]);
}

/** The numbers the phone shows: the current call's and those of the calls listed beside it. */
async function shown(phone: Phone): Promise<string[]> {
  const { callState, callerNumber, otherCalls } = await phoneState(phone);
  const current = callState === 'Idle' || callState === 'Ended' ? [] : [callerNumber];
  return [...current, ...otherCalls.map((call) => call.number)].sort();
}

/** Whether the phone has a call with B that is up or ringing. */
async function inCallWithB(phone: Phone): Promise<boolean> {
  const { callState, callerNumber, otherCalls } = await phoneState(phone);
  const open = callState !== 'Idle' && callState !== 'Ended';
  return (open && callerNumber === b.extension) || otherCalls.some((o) => o.number === b.extension);
}

/**
 * For each of the phone's connected calls: the energy its far end sent over 1.5 s, whether that
 * far end's audio plays on an element that is neither paused nor muted, and whether our microphone
 * is sent to it unmixed and enabled.
 */
async function callsHeard(phone: Phone) {
  const read = () =>
    phone.page.evaluate(async () =>
      Promise.all(
        window.__peerConnections
          .filter((peer) => peer.connectionState === 'connected')
          .map(async (peer) => {
            let energy = 0;
            (await peer.getStats()).forEach((report: RTCStats & { kind?: string }) => {
              if (report.type === 'inbound-rtp' && report.kind === 'audio') {
                energy += (report as RTCInboundRtpStreamStats).totalAudioEnergy ?? 0;
              }
            });
            const received = peer.getReceivers().map((receiver) => receiver.track.id);
            const played = window.__mediaPlays.some((media) => {
              const stream = media.srcObject;
              if (media.paused || media.muted || !(stream instanceof MediaStream)) return false;
              return stream.getAudioTracks().some((track) => received.includes(track.id));
            });
            return { peer: window.__peerConnections.indexOf(peer), energy, played };
          }),
      ),
    );
  const before = await read();
  await phone.page.waitForTimeout(1_500);
  return (await read()).map((call) => ({
    ...call,
    energy: call.energy - (before.find((early) => early.peer === call.peer)?.energy ?? 0),
  }));
}

/** The energy the phone's newest connected call received over 1.5 s. */
async function energyOnCall(phone: Phone): Promise<number> {
  const calls = await callsHeard(phone);
  return calls.at(-1)?.energy ?? 0;
}

/** How many of the phone's connected calls are sent our microphone, enabled. */
function callsSentMicrophone(phone: Phone): Promise<number> {
  return phone.page.evaluate(
    () =>
      window.__peerConnections.filter(
        (peer) =>
          peer.connectionState === 'connected' &&
          peer
            .getSenders()
            .some((sender) => sender.track?.kind === 'audio' && sender.track.enabled),
      ).length,
  );
}

const waitingOn = (phone: Phone) =>
  phone.page.evaluate(() => localStorage.setItem('sip_call_waiting', 'true'));

/** `from`, talking, puts its call aside and calls `to`, which answers. */
async function addAnsweredCall(from: Phone, to: Phone) {
  await act(from, 'addCall', to.extension);
  await waitForCallState(to, 'Incoming', 20_000);
  await act(to, 'answerCall');
  await Promise.all([waitForCallState(to, 'Active'), waitForCallState(from, 'Active')]);
  await expect.poll(async () => (await phoneState(from)).otherCalls.length).toBe(1);
}

/** B talks with A and C, merged. */
async function mergeAWithC() {
  await connect(a, b);
  await addAnsweredCall(b, c);
  await act(b, 'mergeCalls', (await phoneState(b)).otherCalls[0].id);
  const merge = async () => {
    const { otherCalls, alertMessage } = await phoneState(b);
    return { listed: otherCalls[0]?.state, alertMessage };
  };
  await expect.poll(merge, { timeout: 20_000 }).toEqual({ listed: 'Active', alertMessage: null });
}

describe('a waiting caller answered while Add Call still rings out', () => {
  // Answer cannot hold a call that is still ringing out: it is refused with a word of why, the
  // caller goes on waiting, and once the call placed is answered the caller can be taken.
  it('keeps every call shown and true, and End call leaves no far end up', async () => {
    await waitingOn(b);
    await connect(a, b);
    await act(c, 'makeCall', b.extension);
    await expect.poll(async () => (await phoneState(b)).otherCalls.length).toBe(1);
    await act(b, 'addCall', d.extension);
    await waitForCallState(d, 'Incoming');
    const waiting = (await phoneState(b)).otherCalls.find((call) => call.state === 'Incoming');
    expect(waiting?.number).toBe(c.extension);
    await act(b, 'answerWaitingCall', waiting!.id, false);
    await expect.poll(async () => (await phoneState(b)).alertMessage).toBe(FINISH_DIALLING_NOTICE);
    expect((await phoneState(c)).callState).toBe('Calling');
    await act(d, 'answerCall');
    await waitForCallState(b, 'Active');
    expect((await phoneState(b)).callerNumber).toBe(d.extension);
    await act(b, 'answerWaitingCall', waiting!.id, false);
    await waitForCallState(c, 'Active');
    await b.page.waitForTimeout(1_000);
    // Every far end still in a call with B is on B's screen, and B talks to one of them only.
    const far = [a, c, d];
    const up = (await Promise.all(far.map(inCallWithB))).flatMap((on, i) =>
      on ? [far[i].extension] : [],
    );
    expect(up.sort()).toEqual(far.map((phone) => phone.extension).sort());
    expect(await shown(b)).toEqual(up);
    expect(await phoneState(b)).toMatchObject({ callState: 'Active', callerNumber: c.extension });
    expect(await callsSentMicrophone(b)).toBe(1);

    for (let left = 6; left > 0 && (await shown(b)).length; left -= 1) {
      const { callState, otherCalls } = await phoneState(b);
      if (callState !== 'Idle' && callState !== 'Ended') await act(b, 'hangupCall');
      else await act(b, 'resumeCall', otherCalls[0].id);
      await b.page.waitForTimeout(1_500);
    }
    await Promise.all(far.map((phone) => waitForCallState(phone, 'Idle')));
    const entries = await history(b);
    expect(entries.find((entry) => entry.number === d.extension)?.type).toBe('outgoing');
    expect(entries.find((entry) => entry.number === c.extension)?.type).toBe('incoming');
  }, 120_000);
});

describe('an INVITE with Replaces naming the call put aside', () => {
  it('takes that call’s place; the current call stays shown and alone hears us', async () => {
    // A talks with B, D waiting aside at A; B talks with C, A aside at B. A then passes D on
    // to B: D is told to call B with Replaces of B's call with A.
    await connect(a, d);
    await addAnsweredCall(a, b);
    // The new call's own re-offers (a codec for DTMF) are over before B holds it.
    await b.page.waitForTimeout(2_000);
    await addAnsweredCall(b, c);
    await act(a, 'transferToCurrentCall', (await phoneState(a)).otherCalls[0].id);

    // D replaces A on B.
    await expect.poll(() => shown(b), { timeout: 20_000 }).toContain(d.extension);
    await waitForCallState(a, 'Idle', 20_000);
    await b.page.waitForTimeout(1_500);
    expect(await shown(b)).toEqual([c.extension, d.extension].sort());
    expect(await inCallWithB(c)).toBe(true);
    expect(await inCallWithB(d)).toBe(true);
    // Only one of B's two calls is sent our microphone; C, when it is not B's current call, is held.
    expect(await callsSentMicrophone(b)).toBe(1);
    const current = (await phoneState(b)).callerNumber;
    if (current !== c.extension) expect((await phoneState(c)).isHeldByFarEnd).toBe(true);
  }, 120_000);
});

describe('Do Not Disturb during a call', () => {
  it.each([false, true])('turns a new caller away with 480 (Call Waiting %s)', async (waiting) => {
    if (waiting) await waitingOn(b);
    await connect(a, b);
    await b.page.evaluate(() => window.__talveraEngine!.settings.doNotDisturb.set(true));
    const since = softphone.events.length;
    await softphone.command('dial', b.extension);
    const closed = await softphoneEvent(softphone, 'CALL_CLOSED', since);
    expect(closed.param).toContain('480');
    expect((await phoneState(b)).otherCalls).toEqual([]);
    expect((await history(b))[0]).toMatchObject({
      number: SOFTPHONE,
      type: 'missed',
      doNotDisturb: true,
    });
    expect(await phoneState(b)).toMatchObject({ callState: 'Active', callerNumber: a.extension });
  });
});

describe('a REFER from the far end to another domain', () => {
  /** Whether B placed any call beyond the ones it had: an INVITE to the target opens a new one. */
  const peerConnections = () => b.page.evaluate(() => window.__peerConnections.length);

  it('is refused with 403 and the call goes on (a SIP.js far end)', async () => {
    await connect(a, b);
    const before = await peerConnections();
    // A is a plain SIP.js user agent here: its session asks B to call a number elsewhere.
    const status = await a.page.evaluate(async () => {
      type Uri = { clone(): Uri; user: string; host: string };
      type Session = {
        remoteIdentity: { uri: Uri };
        refer(target: Uri, options: object): Promise<unknown>;
      };
      const engine = window.__talveraEngine as unknown as {
        registration: { userAgent: { _sessions: Record<string, Session> } };
      };
      const [session] = Object.values(engine.registration.userAgent._sessions);
      const target = session.remoteIdentity.uri.clone();
      target.user = '1900';
      target.host = 'premium.invalid';
      return new Promise<number>((answered) => {
        void session.refer(target, {
          requestDelegate: {
            onAccept: () => answered(202),
            onReject: (response: { message: { statusCode: number } }) =>
              answered(response.message.statusCode),
          },
        });
      });
    });
    expect(status).toBe(403);
    await b.page.waitForTimeout(3_000);
    expect(await phoneState(b)).toMatchObject({ callState: 'Active', callerNumber: a.extension });
    expect((await phoneState(b)).alertMessage).toContain('1900@premium.invalid');
    expect(await phoneState(a)).toMatchObject({ callState: 'Active', callerNumber: b.extension });
    expect(await peerConnections()).toBe(before);
  });

  it('is refused with 403 and nothing is called (baresip, which hangs up itself)', async () => {
    const since = softphone.events.length;
    await act(b, 'makeCall', SOFTPHONE);
    await softphoneEvent(softphone, 'CALL_INCOMING', since);
    await softphone.command('accept');
    await waitForCallState(b, 'Active');
    const before = await peerConnections();
    await softphone.command('transfer', 'sip:1900@premium.invalid');
    const failed = await softphoneEvent(softphone, 'TRANSFER_FAILED', since);
    expect(failed.param).toContain('403');
    // baresip ends a call whose transfer it could not make; B placed no call meanwhile.
    await waitForCallState(b, 'Idle');
    expect(await peerConnections()).toBe(before);
    expect((await history(b))[0]).toMatchObject({ number: SOFTPHONE, type: 'outgoing' });
    expect((await history(b))[0].transferredTo).toBeUndefined();
  });
});

describe('a merge', () => {
  it('we hear both parties, and the other once one leaves', async () => {
    await mergeAWithC();
    await expect
      .poll(async () => (await callsHeard(b)).filter((call) => call.played && call.energy > 0))
      .toHaveLength(2);
    await act(a, 'hangupCall');
    await expect
      .poll(async () => (await phoneState(b)).callerNumber, { timeout: 10_000 })
      .toBe(c.extension);
    await expect
      .poll(async () => (await callsHeard(b)).filter((call) => call.played && call.energy > 0))
      .toHaveLength(1);
  }, 120_000);

  it('a microphone change keeps both parties hearing each other', async () => {
    await mergeAWithC();
    // B muted: what A and C hear can only come from the other through the mix. Every phone's
    // microphone beeps alike, so a party is heard only where muting it silences the listener.
    await act(b, 'toggleMute');
    const hearsOnlyThrough = async (listener: Phone, speaker: Phone) => {
      await expect.poll(() => energyOnCall(listener), { timeout: 10_000 }).toBeGreaterThan(0.002);
      await act(speaker, 'toggleMute');
      await expect.poll(() => energyOnCall(listener), { timeout: 10_000 }).toBeLessThan(0.0005);
      await act(speaker, 'toggleMute');
    };
    await hearsOnlyThrough(c, a);
    await hearsOnlyThrough(a, c);
    const chosen = await b.page.evaluate(async () => {
      const devices = await navigator.mediaDevices.enumerateDevices();
      const other = devices.find(
        (device) => device.kind === 'audioinput' && device.deviceId !== 'default',
      );
      const audio = window.__talveraEngine!.settings.audio;
      return other && audio.choose('microphone', { id: other.deviceId, label: other.label });
    });
    expect(chosen).toBe(true);
    await b.page.waitForTimeout(2_000);
    await hearsOnlyThrough(c, a);
    await hearsOnlyThrough(a, c);
    expect((await phoneState(b)).otherCalls[0]?.state).toBe('Active');
  }, 120_000);
});
