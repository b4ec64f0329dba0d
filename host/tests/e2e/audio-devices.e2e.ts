// The chosen audio devices with the real host on a real sound server: PulseAudio with three sinks
// and two tone sources, and the testbed's softphone (baresip) at the far end, which writes what it
// hears to WAV files. The far end hears the chosen microphone's tone; the call plays on the chosen
// speaker and the ringtone on the chosen ringer, as PulseAudio itself lists them. Unloading the
// chosen devices mid-call keeps the call on the defaults with a notice; loaded again, the next call
// uses them.
import { execFileSync, spawn, type ChildProcess } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it, onTestFailed } from 'vitest';
import { SoftphoneControl } from '../../../testbed/softphone/control.mjs';
import { newestRecording, tonePower } from '../../../testbed/softphone/recording';
import { ROOT, startHost, stopHost, tempHome, waitFor, type Host } from './host';

const TONE_A = 500; // the default microphone
const TONE_B = 1100; // the chosen one
const TONE_C = 1700; // chosen in a call from the Call Audio sheet

const pulseDir = tempHome();
const records = tempHome();
const testbedEnv = {
  ...process.env,
  TALVERA_TESTBED_STATE: tempHome(),
  SOFTPHONE_RECORD_DIR: records,
};
const pulseEnv = { ...process.env, PULSE_SERVER: `unix:${join(pulseDir, 'native')}` };
let pulse: ChildProcess;
let host: Host;
let softphone: SoftphoneControl;
/** The page's console, timed, shown when a test fails: device races are hard to see otherwise. */
const consoleLines: string[] = [];

const pactl = (...args: string[]) =>
  execFileSync('pactl', args, { env: pulseEnv, encoding: 'utf8' }).trim();

/** The modules of device B (microphone and speaker) and the ringer's sink C, by name. */
const MODULES: Record<string, string[]> = {
  tone_b: ['module-sine-source', 'source_name=tone_b', `frequency=${TONE_B}`],
  sink_b: ['module-null-sink', 'sink_name=sink_b'],
  sink_c: ['module-null-sink', 'sink_name=sink_c'],
  // The Call Audio sheet's own devices, which the other test leaves alone.
  tone_c: ['module-sine-source', 'source_name=tone_c', `frequency=${TONE_C}`],
  sink_d: ['module-null-sink', 'sink_name=sink_d'],
  sink_e: ['module-null-sink', 'sink_name=sink_e'],
};
const loaded = new Map<string, string>();
function load(name: string) {
  const [module, ...args] = MODULES[name];
  const label = name.replace(
    /^(\w+)_(\w)$/,
    (_, kind: string, letter: string) =>
      `${kind === 'tone' ? 'Tone' : 'Sink'}_${letter.toUpperCase()}`,
  );
  const property = module === 'module-null-sink' ? 'sink_properties' : 'source_properties';
  loaded.set(
    name,
    pactl('load-module', module, ...args, `${property}=device.description=${label}`),
  );
}

/** The sinks our phone plays on now, by name, from PulseAudio's own listing. */
function playingSinks(): string[] {
  const sinks = new Map(
    pactl('list', 'short', 'sinks')
      .split('\n')
      .map((line) => line.split('\t'))
      .map(([index, name]) => [index, name] as const),
  );
  return pactl('list', 'short', 'sink-inputs')
    .split('\n')
    .filter(Boolean)
    .map((line) => sinks.get(line.split('\t')[1]) ?? '?');
}

/**
 * Which of `tones` the far end heard in each half second of the call just closed ("-" for
 * silence), from the newest WAV of what the softphone heard.
 */
function heardTones(tones: Record<string, number> = { A: TONE_A, B: TONE_B }): string {
  const { samples: mono, rate } = newestRecording(records);
  const step = rate / 2;
  let heard = '';
  for (let at = 0; at + step <= mono.length; at += step) {
    const window = mono.subarray(at, at + step);
    const [loudest, strength] = Object.entries(tones)
      .map(([name, frequency]) => [name, tonePower(window, rate, frequency)] as const)
      .reduce((best, tone) => (tone[1] > best[1] ? tone : best));
    heard += strength < 1e12 ? '-' : loudest;
  }
  return heard;
}

/** The Call screen's status ("INCOMING CALL", "CONNECTED", …); empty once it has slid away. */
const callStatus = () =>
  host.page.evaluate(() =>
    document.querySelector('[role="region"][aria-label="Call"][aria-hidden="true"]')
      ? ''
      : (document.querySelector('.call-status')?.textContent ?? ''),
  );

async function pressButton(name: string, within = '') {
  await host.page.locator(`${within} ::-p-aria([name="${name}"][role="button"])`).click();
}

/** Types into the input that the label with this text names. */
async function fillLabelled(label: string, value: string) {
  const id = await waitFor(
    () =>
      host.page.evaluate(
        (text) =>
          [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === text)
            ?.htmlFor,
        label,
      ),
    label,
  );
  await host.page.locator(`[id="${id}"]`).fill(value);
}

/** Turns a Settings switch (a visually hidden checkbox in its row) to `on`. */
async function setSwitch(name: string, on: boolean) {
  await host.page.$eval(
    `::-p-aria([name="${name}"][role="checkbox"])`,
    (element, wanted) => {
      if ((element as HTMLInputElement).checked !== wanted) (element as HTMLInputElement).click();
    },
    on,
  );
}

/** Chooses the device labelled `label` in the chooser named `chooser`. */
async function choose(chooser: string, label: string) {
  const select = `::-p-aria([name="${chooser}"][role="combobox"])`;
  const value = await waitFor(
    () =>
      host.page.$eval(
        select,
        (element, wanted) =>
          [...(element as HTMLSelectElement).options].find((o) => o.text === wanted)?.value,
        label,
      ),
    `${label} offered as ${chooser}`,
  );
  await host.page.locator(select).fill(value);
}

async function softphoneCallsPhone() {
  await softphone.command('dial', '2003');
  await waitFor(async () => (await callStatus()) === 'INCOMING CALL', 'the phone ringing');
}

beforeAll(async () => {
  const script = join(pulseDir, 'start.pa');
  writeFileSync(
    script,
    [
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${join(pulseDir, 'native')}`,
      'load-module module-null-sink sink_name=sink_a sink_properties=device.description=Sink_A',
      `load-module module-sine-source source_name=tone_a frequency=${TONE_A} source_properties=device.description=Tone_A`,
      'set-default-sink sink_a',
      'set-default-source tone_a',
      '',
    ].join('\n'),
  );
  pulse = spawn(
    'pulseaudio',
    ['--daemonize=no', '--exit-idle-time=-1', '-n', '-F', script, '--disallow-exit'],
    { env: { ...process.env, HOME: pulseDir, XDG_RUNTIME_DIR: pulseDir }, stdio: 'ignore' },
  );
  await waitFor(() => {
    try {
      return pactl('info').includes('sink_a');
    } catch {
      return false;
    }
  }, 'PulseAudio');
  for (const name of Object.keys(MODULES)) load(name);

  for (const service of ['media', 'pbx', 'provisioning', 'softphone']) {
    execFileSync(join(ROOT, 'testbed', service, 'start'), { env: testbedEnv, stdio: 'ignore' });
  }
  softphone = await SoftphoneControl.connect();
  host = await startHost({
    // The testbed's media relay is on loopback, which the engine leaves out of ICE unless told.
    env: {
      PULSE_SERVER: pulseEnv.PULSE_SERVER,
      QTWEBENGINE_CHROMIUM_FLAGS: '--allow-loopback-in-peer-connection',
    },
  });

  host.page.on('console', (message) =>
    consoleLines.push(`${new Date().toISOString().slice(11, 23)} ${message.text()}`),
  );
  // Activated as 2003 through the testbed's provisioning, trusting the PBX's certificate.
  await pressButton('Settings', '.tab-bar');
  await fillLabelled('Activation API Server', 'http://127.0.0.1:8090/api');
  await fillLabelled('6-Digit Activation Code', '482913');
  await pressButton('Activate Device');
  await pressButton('Trust', '[role="alertdialog"]');
  await host.page.waitForSelector('.connection-extension');
  await waitFor(
    () =>
      host.page.$eval('.status-card .status-value', (e) => e.textContent?.trim() === 'Connected'),
    'registered',
  );
}, 120_000);

afterAll(async () => {
  softphone?.close();
  await stopHost(host);
  for (const service of ['softphone', 'provisioning', 'pbx', 'media']) {
    execFileSync(join(ROOT, 'testbed', service, 'stop'), { env: testbedEnv, stdio: 'ignore' });
  }
  // Its folder is removed next: PulseAudio must be done tidying it up.
  if (pulse && pulse.exitCode === null) {
    const exited = once(pulse, 'exit');
    pulse.kill();
    await exited;
  }
});

describe('chosen audio devices on a real sound server', () => {
  it('rings on the ringer, plays on the speaker and sends the chosen microphone; falls back when they go mid-call, and uses them again next call', async () => {
    onTestFailed(() => console.log(consoleLines.join('\n')));
    await choose('Microphone', 'Tone_B');
    await choose('Speaker', 'Sink_B');
    await choose('Ringer', 'Sink_C');
    // Headset mode: the tones reach the far end unprocessed.
    await setSwitch('Echo Cancellation', false);
    await setSwitch('Noise Suppression', false);
    await pressButton('Keypad', '.tab-bar'); // out of Settings: the level meter lets the microphone go

    await softphoneCallsPhone();
    await waitFor(() => playingSinks().includes('sink_c'), 'the ringtone on sink C');
    await pressButton('Answer');
    await waitFor(async () => (await callStatus()) === 'CONNECTED', 'the call answered', 30_000);
    await waitFor(() => playingSinks().includes('sink_b'), 'the call on sink B');
    await new Promise((r) => setTimeout(r, 3000));

    pactl('unload-module', loaded.get('tone_b')!);
    pactl('unload-module', loaded.get('sink_b')!);
    await host.page.waitForSelector('::-p-text(was disconnected)', { timeout: 15_000 });
    expect(await callStatus()).toBe('CONNECTED');
    await waitFor(() => playingSinks().includes('sink_a'), 'the call on the default sink');
    await new Promise((r) => setTimeout(r, 3000));
    await pressButton('End call');
    await waitFor(() => readdirSync(records).some((n) => n.endsWith('-dec.wav')), 'the recording');
    // The recording is complete once the softphone has closed the call.
    await new Promise((r) => setTimeout(r, 2000));
    const first = heardTones().replaceAll('-', '');
    expect(first).toMatch(/^B{3,}A+$/);

    load('tone_b');
    load('sink_b');
    await waitFor(async () => (await callStatus()) === '', 'the phone idle again');
    await softphoneCallsPhone();
    await pressButton('Answer');
    await waitFor(
      async () => (await callStatus()) === 'CONNECTED',
      'the next call answered',
      30_000,
    );
    await waitFor(() => playingSinks().includes('sink_b'), 'the next call on sink B again');
    await new Promise((r) => setTimeout(r, 3000));
    await pressButton('End call');
    await waitFor(() => {
      const tones = heardTones().replaceAll('-', '');
      return /^B{3,}$/.test(tones) && tones;
    }, 'tone B at the far end on the next call');
  });
});

// The Call Audio sheet on devices of its own (Tone_C, Sink_D, Sink_E), whichever test runs first:
// the running call moves to the speaker and microphone chosen in it, and a waiting caller's tone
// plays beside the call on its sink, none on the default.
describe('the Call Audio sheet on a real sound server', () => {
  const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
  const sinkInputs = (sink: string) => playingSinks().filter((name) => name === sink).length;

  it("moves the running call to the speaker and microphone chosen in it, and plays a waiting caller's tone where the call is heard", async () => {
    await waitFor(async () => (await callStatus()) === '', 'the phone idle');
    await pressButton('Settings', '.tab-bar');
    await choose('Microphone', 'Tone_A');
    await choose('Speaker', 'Sink_D');
    await setSwitch('Echo Cancellation', false);
    await setSwitch('Noise Suppression', false);
    await setSwitch('Call Waiting', true);
    await pressButton('Keypad', '.tab-bar');

    await softphoneCallsPhone();
    await pressButton('Answer');
    await waitFor(async () => (await callStatus()) === 'CONNECTED', 'the call answered', 30_000);
    await waitFor(() => sinkInputs('sink_d') > 0, 'the call on sink D');
    await sleep(3000);

    await pressButton('Call Audio');
    await host.page.waitForSelector('::-p-aria([name="Call Audio"][role="dialog"])');
    await choose('Speaker', 'Sink_E');
    await waitFor(
      () => sinkInputs('sink_e') === 1 && sinkInputs('sink_d') === 0,
      'the call moved from sink D to sink E',
    );
    await choose('Microphone', 'Tone_C');
    await sleep(4000);
    await host.page.keyboard.press('Escape');
    await host.page.waitForSelector('::-p-aria([name="Call Audio"][role="dialog"])', {
      hidden: true,
    });

    // A second call from the softphone waits: its tone joins the call's sink, not the default.
    const defaultBefore = sinkInputs('sink_a');
    await softphone.command('dial', '2003');
    await waitFor(() => sinkInputs('sink_e') === 2, 'the waiting tone beside the call on sink E');
    expect(sinkInputs('sink_a')).toBeLessThanOrEqual(defaultBefore);
    await host.page.locator('.other-calls button[aria-label^="Decline"]').click();
    await waitFor(() => sinkInputs('sink_e') === 1, 'the waiting tone stopped');

    expect(await callStatus()).toBe('CONNECTED');
    await pressButton('End call');
    await sleep(2000); // the recording is complete once the softphone has closed the call
    expect(heardTones({ A: TONE_A, C: TONE_C }).replaceAll('-', '')).toMatch(/^A{3,}C{3,}$/);
  });
});
