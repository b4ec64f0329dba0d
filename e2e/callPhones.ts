// Phones for the call journeys: each a fresh browser profile with the app loaded, the engine's test
// handle exposed, its peer connections and media playback recorded, registered on the local PBX.
import { readFileSync } from 'node:fs';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { APP_URL } from './browser';
import type { CallState, HistoryEntry, SipApi, SipConfig } from '../ui/engine/types';

const accounts = JSON.parse(
  readFileSync(new URL('../testbed/pbx/accounts.json', import.meta.url), 'utf8'),
) as { domain: string; websocketUrl: string; extensions: Record<string, string> };

export function pbxAccount(extension: string): SipConfig {
  return {
    username: extension,
    domain: accounts.domain,
    password: accounts.extensions[extension],
    websocketUrl: accounts.websocketUrl,
  };
}

declare global {
  interface Window {
    __peerConnections: RTCPeerConnection[];
    __mediaPlays: HTMLMediaElement[];
    __callStates: { state: CallState; at: number }[];
  }
}

/** Runs in the page before the app: keeps every peer connection and every element asked to play. */
function recordMedia() {
  window.__peerConnections = [];
  window.__mediaPlays = [];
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

export interface Phone {
  extension: string;
  context: BrowserContext;
  page: Page;
  /** SIP messages and engine lines the page wrote to its console. */
  console: string[];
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
  return phone.page.evaluate(() => {
    const api = window.__talveraEngine!.getApi();
    return JSON.parse(JSON.stringify(api)) as SipApi;
  });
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

export async function history(phone: Phone): Promise<HistoryEntry[]> {
  return (await phoneState(phone)).history;
}

/** Opens a phone for `extension`, with the given contacts, and registers it on the PBX. */
export async function openRegisteredPhone(
  browser: Browser,
  extension: string,
  contacts: { id: string; name: string; number: string }[] = [],
): Promise<Phone> {
  const context = await browser.newContext({ viewport: { width: 400, height: 800 } });
  await context.grantPermissions(['microphone']);
  await context.addInitScript(recordMedia);
  await context.addInitScript((list) => {
    localStorage.setItem('sip_contacts', JSON.stringify(list));
    localStorage.setItem('sip_call_history', '[]');
  }, contacts);
  const page = await context.newPage();
  const phone: Phone = { extension, context, page, console: [] };
  page.on('console', (message) => phone.console.push(message.text()));
  await page.goto(`${APP_URL}?engine-test-handle`);
  await page.waitForFunction(() => window.__talveraEngine !== undefined);
  const account = pbxAccount(extension);
  await page.evaluate(async (config) => {
    const engine = window.__talveraEngine!;
    engine.getApi().updateConfig(config);
    await engine.getApi().registerSip(config);
    window.__callStates = [];
    engine.store.subscribe((state, previous) => {
      if (state.callState !== previous.callState) {
        window.__callStates.push({ state: state.callState, at: performance.now() });
      }
    });
  }, account);
  await page.waitForFunction(
    () => window.__talveraEngine?.store.state.registrationState === 'Registered',
    undefined,
    { timeout: 15_000 },
  );
  return phone;
}

export async function closePhone(phone: Phone): Promise<void> {
  await phone.page
    .evaluate(() => window.__talveraEngine?.getApi().unregisterSip())
    .catch(() => undefined);
  await phone.context.close();
}

/** Packets received and sent by the phone's most recent peer connection. */
export async function rtpCounts(phone: Phone): Promise<{ received: number; sent: number }> {
  return phone.page.evaluate(async () => {
    const peer = window.__peerConnections.at(-1);
    if (!peer) return { received: 0, sent: 0 };
    let received = 0;
    let sent = 0;
    (await peer.getStats()).forEach((report: { type: string; kind?: string } & RTCStats) => {
      if (report.type === 'inbound-rtp' && report.kind === 'audio') {
        received += (report as RTCInboundRtpStreamStats).packetsReceived ?? 0;
      }
      if (report.type === 'outbound-rtp' && report.kind === 'audio') {
        sent += (report as RTCOutboundRtpStreamStats).packetsSent ?? 0;
      }
    });
    return { received, sent };
  });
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
