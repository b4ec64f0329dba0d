// Phones for the call journeys: engine phones of e2e/pbx.ts registered on the local PBX, with their
// peer connections, media playback and call states recorded.
import type { Browser } from 'playwright-core';
import type { CallState, HistoryEntry, SipApi } from '../ui/engine/types';
import { engineState, openEnginePhone, pbxAccount, registerAccount, type EnginePhone } from './pbx';

declare global {
  interface Window {
    __peerConnections: RTCPeerConnection[];
    __mediaPlays: HTMLMediaElement[];
    __toneContexts: { context: AudioContext; frequencies: number[] }[];
    __callStates: { state: CallState; at: number }[];
  }
}

/**
 * Keeps every peer connection made, every media element asked to play, and every audio context
 * with the frequencies of the oscillators started on it, from now on.
 */
export function recordMedia() {
  window.__peerConnections = [];
  window.__mediaPlays = [];
  window.__toneContexts = [];
  const NativeContext = window.AudioContext;
  window.AudioContext = class extends NativeContext {
    constructor(...args: ConstructorParameters<typeof AudioContext>) {
      super(...args);
      window.__toneContexts.push({ context: this, frequencies: [] });
    }
  };
  const start = OscillatorNode.prototype.start;
  OscillatorNode.prototype.start = function (this: OscillatorNode, when?: number) {
    window.__toneContexts
      .find((tone) => tone.context === this.context)
      ?.frequencies.push(this.frequency.value);
    return start.call(this, when);
  };
  const Native = window.RTCPeerConnection;
  window.RTCPeerConnection = class extends Native {
    constructor(...args: ConstructorParameters<typeof RTCPeerConnection>) {
      super(...args);
      window.__peerConnections.push(this);
    }
  };
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function (this: HTMLMediaElement) {
    window.__mediaPlays.push(this);
    return play.call(this);
  };
}

function recordCallStates() {
  window.__callStates = [];
  window.__talveraEngine!.store.subscribe((state, previous) => {
    if (state.callState !== previous.callState) {
      window.__callStates.push({ state: state.callState, at: performance.now() });
    }
  });
}

export interface Phone extends EnginePhone {
  extension: string;
}

type Action = {
  [K in keyof SipApi]: SipApi[K] extends (...args: never[]) => unknown ? K : never;
}[keyof SipApi];

/** Calls one engine action in the page, as a screen would through `useSip`. */
export async function act<K extends Action>(
  phone: Phone,
  action: K,
  ...args: Parameters<SipApi[K]>
): Promise<void> {
  await phone.page.evaluate(
    ([name, values]) => {
      const api = window.__talveraEngine!.getApi() as unknown as Record<
        string,
        (...a: unknown[]) => unknown
      >;
      void api[name](...values);
    },
    [action, args] as [string, unknown[]],
  );
}

export async function phoneState(phone: Phone): Promise<SipApi> {
  return engineState(phone.page);
}

export async function waitForCallState(phone: Phone, state: CallState, timeout = 15_000) {
  await phone.page.waitForFunction(
    (wanted) => window.__talveraEngine?.store.state.callState === wanted,
    state,
    { timeout },
  );
}

/** The call states the phone went through, with the page's clock reading at each. */
export async function callStates(phone: Phone): Promise<{ state: CallState; at: number }[]> {
  return phone.page.evaluate(() => window.__callStates);
}

/** When (ms since epoch) the phone first showed `state` at or after `since`, waiting for it. */
export async function reachedAt(phone: Phone, state: CallState, since: number): Promise<number> {
  const found = await phone.page.waitForFunction(
    ([wanted, after]) =>
      window.__callStates
        .map((entry) => ({ state: entry.state, at: performance.timeOrigin + entry.at }))
        .find((entry) => entry.state === wanted && entry.at >= after)?.at,
    [state, since] as const,
    { timeout: 30_000, polling: 50 },
  );
  return (await found.jsonValue()) as number;
}

export async function history(phone: Phone): Promise<HistoryEntry[]> {
  return (await phoneState(phone)).history;
}

/** Opens a phone for `extension`, with the given contacts and an empty history, registered. */
export async function openRegisteredPhone(
  browser: Browser,
  extension: string,
  contacts: { id: string; name: string; number: string }[] = [],
): Promise<Phone> {
  const phone = await openEnginePhone(browser, {
    sip_contacts: JSON.stringify(contacts),
    sip_call_history: '[]',
  });
  return registerForCalls({ ...phone, extension });
}

/** Records the phone's media and call states, and registers its engine as its extension. */
export async function registerForCalls(phone: Phone): Promise<Phone> {
  await phone.page.evaluate(recordMedia);
  await phone.page.evaluate(recordCallStates);
  await registerAccount(phone.page, pbxAccount(phone.extension));
  await phone.page.waitForFunction(
    () => window.__talveraEngine?.store.state.registrationState === 'Registered',
    undefined,
    { timeout: 15_000 },
  );
  return phone;
}

/** Hangs up the phone's calls one by one, taking back each call left aside, until none is left. */
export async function endEveryCall(phone: Phone): Promise<void> {
  for (let left = 4; left > 0; left -= 1) {
    const { callState, otherCalls } = await phoneState(phone);
    if (callState !== 'Idle' && callState !== 'Ended') await act(phone, 'hangupCall');
    else if (otherCalls[0]) await act(phone, 'resumeCall', otherCalls[0].id);
    else break;
    await phone.page.waitForTimeout(500);
  }
}

export async function closePhone(phone: Phone): Promise<void> {
  await phone.page
    .evaluate(() => window.__talveraEngine?.getApi().unregisterSip())
    .catch(() => undefined);
  await phone.context.close();
}

/**
 * Audio packets received and sent by the phone's most recent peer connection, and the energy of
 * the audio it received (grows only while what arrives carries sound).
 */
export async function rtpCounts(
  phone: Phone,
): Promise<{ received: number; sent: number; receivedEnergy: number }> {
  return phone.page.evaluate(async () => {
    const counts = { received: 0, sent: 0, receivedEnergy: 0 };
    const peer = window.__peerConnections.at(-1);
    (await peer?.getStats())?.forEach((report: { type: string; kind?: string } & RTCStats) => {
      if (report.type === 'inbound-rtp' && report.kind === 'audio') {
        const inbound = report as RTCInboundRtpStreamStats;
        counts.received += inbound.packetsReceived ?? 0;
        counts.receivedEnergy += inbound.totalAudioEnergy ?? 0;
      }
      if (report.type === 'outbound-rtp' && report.kind === 'audio') {
        counts.sent += (report as RTCOutboundRtpStreamStats).packetsSent ?? 0;
      }
    });
    return counts;
  });
}

/** The energy of the sound the phone receives over the next second. */
export async function energyHeard(phone: Phone): Promise<number> {
  const before = await rtpCounts(phone);
  await phone.page.waitForTimeout(1_000);
  return (await rtpCounts(phone)).receivedEnergy - before.receivedEnergy;
}

/** Whether the phone's microphone track is sending (enabled) on its current call. */
export async function microphoneOn(phone: Phone): Promise<boolean | undefined> {
  return phone.page.evaluate(() => {
    const sender = window.__peerConnections
      .at(-1)
      ?.getSenders()
      .find((s) => s.track?.kind === 'audio');
    return sender?.track?.enabled;
  });
}
