// The testbed softphone (baresip, testbed/softphone) as the far end of browser calls: its control
// connection, what it logged about the audio it received, and what our phone hears from it.
import { execFile, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import { SoftphoneControl, type SoftphoneEvent } from '../testbed/softphone/control.mjs';
import type { Phone } from './callPhones';

/** The softphone's extension that answers only when told to. */
export const SOFTPHONE = '2010';

const runDir = new URL('../testbed/pbx/run-dir.sh', import.meta.url).pathname;

function softphoneLog(): string {
  const dir = execFileSync('bash', ['-c', `source '${runDir}' && testbed_run_dir softphone`], {
    encoding: 'utf8',
  }).trim();
  return readFileSync(`${dir}/baresip.log`, 'utf8');
}

/**
 * RTP packets the softphone received on each call it has finished, oldest first, from the summary
 * baresip logs when a call's audio stream closes ("packets:  <sent>  <received>").
 */
export function softphoneReceivedPackets(): number[] {
  return [...softphoneLog().matchAll(/^packets:\s+\d+\s+(\d+)\s*$/gm)].map((m) => Number(m[1]));
}

/**
 * Starts the softphone afresh and connects to its control. A fresh start registers it again: a
 * PBX restarted by an earlier test has forgotten its registrations, and baresip would only notice
 * at its next refresh.
 */
export async function startSoftphone(): Promise<SoftphoneControl> {
  await promisify(execFile)(new URL('../testbed/softphone/start', import.meta.url).pathname);
  return SoftphoneControl.connect();
}

/** Waits for the softphone's next event of `type` after the `since` events already seen. */
export function softphoneEvent(
  control: SoftphoneControl,
  type: string,
  since = control.events.length,
  timeoutMs = 15_000,
): Promise<SoftphoneEvent> {
  return control.waitForEvent(
    (event) => event.type === type && control.events.indexOf(event) >= since,
    timeoutMs,
  );
}

/** What the phone's most recent call received: audio packets and the energy of what they carried. */
export async function audioReceived(phone: Phone): Promise<{ packets: number; energy: number }> {
  return phone.page.evaluate(async () => {
    const peer = window.__peerConnections.at(-1);
    let packets = 0;
    let energy = 0;
    (await peer?.getStats())?.forEach((report: RTCStats & { kind?: string }) => {
      if (report.type !== 'inbound-rtp' || report.kind !== 'audio') return;
      const inbound = report as RTCInboundRtpStreamStats;
      packets += inbound.packetsReceived ?? 0;
      energy += inbound.totalAudioEnergy ?? 0;
    });
    return { packets, energy };
  });
}
