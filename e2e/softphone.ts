// The testbed softphone (baresip, testbed/softphone) as the far end of browser calls: its control
// connection, what it logged about the audio it received, and what our phone hears from it.
import { execFile, execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { promisify } from 'node:util';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { SoftphoneControl, type SoftphoneEvent } from '../testbed/softphone/control.mjs';
import { launchBrowser } from './browser';
import { closePhone, openRegisteredPhone, type Phone } from './callPhones';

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
 * at its next refresh. `audioCodecs` replaces its codec list; with `recordDir` it writes what it
 * hears there and echoes it back (see testbed/softphone/start).
 */
export async function startSoftphone(
  audioCodecs?: string,
  recordDir?: string,
): Promise<SoftphoneControl> {
  const env = {
    ...process.env,
    ...(audioCodecs && { SOFTPHONE_AUDIO_CODECS: audioCodecs }),
    ...(recordDir && { SOFTPHONE_RECORD_DIR: recordDir }),
  };
  await promisify(execFile)(new URL('../testbed/softphone/start', import.meta.url).pathname, [], {
    env,
  });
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

export interface PhoneAndSoftphone {
  phone: Phone;
  softphone: SoftphoneControl;
}

/**
 * One registered phone of `extension` and the softphone for a whole test file: opened before its
 * tests and handed to `ready`, closed after them.
 */
export function phoneAndSoftphoneForFile(
  extension: string,
  ready: (parties: PhoneAndSoftphone) => void,
): void {
  let browser: Browser | undefined;
  let parties: PhoneAndSoftphone | undefined;
  beforeAll(async () => {
    browser = await launchBrowser();
    const [phone, softphone] = await Promise.all([
      openRegisteredPhone(browser, extension),
      startSoftphone(),
    ]);
    parties = { phone, softphone };
    ready(parties);
  }, 90_000);
  afterAll(async () => {
    parties?.softphone.close();
    if (parties) await closePhone(parties.phone);
    await browser?.close();
  });
}
