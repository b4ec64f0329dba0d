import { RINGTONE_URL, release } from './cuePlayers';
import {
  microphoneConstraints,
  readVoiceProcessing,
  writeVoiceProcessing,
  type VoiceProcessing,
} from './callMedia';
import { StorageKeys, notSavedNotice, readText, writeText } from './storage';

// The audio devices chosen for calls: the microphone, the speaker of the far end's voice and the
// ringer of the ringtone, and the microphone's processing. A choice is kept by id and label (the
// id of a device can change, its label rarely does) and resolved to a present device each time it
// is used; none present means the system default. A device that leaves while in use falls back to
// the default at once and the user is told; the next use finds it again when it is back.

export type DeviceRole = 'microphone' | 'speaker' | 'ringer';

export interface DeviceOption {
  id: string;
  label: string;
}

export interface AudioDeviceState {
  microphones: DeviceOption[];
  outputs: DeviceOption[];
  /** The stored choice of each role; null for the system default. */
  chosen: Record<DeviceRole, DeviceOption | null>;
  processing: VoiceProcessing;
}

const KINDS: Record<DeviceRole, MediaDeviceKind> = {
  microphone: 'audioinput',
  speaker: 'audiooutput',
  ringer: 'audiooutput',
};

const CHOICE_KEYS: Record<DeviceRole, string> = {
  microphone: StorageKeys.microphone,
  speaker: StorageKeys.speaker,
  ringer: StorageKeys.ringer,
};

/** The browser's names for "whatever the system uses", listed beside the devices themselves. */
const ALIASES = new Set(['default', 'communications', '']);

/** How often the devices are listed again while one is in use: Linux tells the page of no change. */
export const DEVICE_POLL_MS = 2000;

export const lostDeviceNotice = (role: DeviceRole, label: string) =>
  `The ${role} "${label}" was disconnected; the system default is used instead.`;

function readChoice(role: DeviceRole): DeviceOption | null {
  try {
    const value = JSON.parse(readText(CHOICE_KEYS[role]) ?? 'null') as Partial<DeviceOption>;
    if (typeof value?.id === 'string' && typeof value.label === 'string') {
      return { id: value.id, label: value.label };
    }
  } catch {
    // Unreadable: the system default.
  }
  return null;
}

/** The present device of `kind` for a choice: the same id, else the same label. */
export function findDevice(
  devices: readonly MediaDeviceInfo[],
  kind: MediaDeviceKind,
  choice: DeviceOption | null,
): MediaDeviceInfo | undefined {
  if (!choice) return undefined;
  const ofKind = devices.filter((device) => device.kind === kind && !ALIASES.has(device.deviceId));
  return (
    ofKind.find((device) => device.deviceId === choice.id) ??
    (choice.label ? ofKind.find((device) => device.label === choice.label) : undefined)
  );
}

const optionsOf = (devices: readonly MediaDeviceInfo[], kind: MediaDeviceKind) =>
  devices
    .filter((device) => device.kind === kind && !ALIASES.has(device.deviceId))
    .map((device) => ({ id: device.deviceId, label: device.label }));

const sameOptions = (a: DeviceOption[], b: DeviceOption[]) =>
  a.length === b.length &&
  a.every((option, i) => option.id === b[i].id && option.label === b[i].label);

type Listener = () => void;

interface InUse {
  device: MediaDeviceInfo;
  fallBack: () => void;
}

export class AudioDevices {
  private snapshot: AudioDeviceState = {
    microphones: [],
    outputs: [],
    chosen: {
      microphone: readChoice('microphone'),
      speaker: readChoice('speaker'),
      ringer: readChoice('ringer'),
    },
    processing: readVoiceProcessing(),
  };
  private present: MediaDeviceInfo[] = [];
  private readonly listeners = new Set<Listener>();
  private readonly inUse = new Map<DeviceRole, InUse>();
  private poll: ReturnType<typeof setInterval> | undefined;
  private started = false;
  private watching = false;
  private readonly onDeviceChange = () => void this.refresh();

  constructor(
    private readonly report: (notice: string) => void,
    private readonly media: () => MediaDevices | undefined = () => navigator.mediaDevices,
  ) {}

  get state(): AudioDeviceState {
    return this.snapshot;
  }

  subscribe = (listener: Listener): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /**
   * Lets the devices be watched from their first listing on. Nothing is listed yet: a listing
   * starts the browser's audio service, which an idle phone does without until Settings > Audio
   * opens or a call needs a chosen device.
   */
  start(): void {
    this.started = true;
  }

  dispose(): void {
    this.started = false;
    if (this.watching) this.media()?.removeEventListener?.('devicechange', this.onDeviceChange);
    this.watching = false;
    this.inUse.clear();
    this.followInUse();
  }

  /**
   * Lists the devices again. A device in use that is gone falls back to the system default, and
   * the user is told. Gives the devices present (the last known ones when listing failed).
   */
  async refresh(): Promise<readonly MediaDeviceInfo[]> {
    const media = this.media();
    if (typeof media?.enumerateDevices !== 'function') return this.present;
    if (this.started && !this.watching) {
      this.watching = true;
      media.addEventListener?.('devicechange', this.onDeviceChange);
    }
    try {
      this.present = await media.enumerateDevices();
    } catch (error) {
      console.error('SIP Context: Listing the audio devices failed:', error);
      return this.present;
    }
    const microphones = optionsOf(this.present, 'audioinput');
    const outputs = optionsOf(this.present, 'audiooutput');
    if (
      !sameOptions(microphones, this.snapshot.microphones) ||
      !sameOptions(outputs, this.snapshot.outputs)
    ) {
      this.update({ microphones, outputs });
    }
    for (const [role, { device, fallBack }] of this.inUse) {
      if (this.present.some((d) => d.kind === device.kind && d.deviceId === device.deviceId))
        continue;
      this.inUse.delete(role);
      console.warn(
        `SIP Context: The ${role} ${device.label} is gone; falling back to the default.`,
      );
      this.report(lostDeviceNotice(role, device.label));
      fallBack();
    }
    this.followInUse();
    return this.present;
  }

  /** The chosen device of `role` when it is present now; undefined means the system default. */
  async resolve(role: DeviceRole): Promise<MediaDeviceInfo | undefined> {
    const choice = this.snapshot.chosen[role];
    // The system default needs no listing, which would only delay the call.
    if (!choice) return undefined;
    return findDevice(await this.refresh(), KINDS[role], choice);
  }

  /** What to open the microphone with now: the chosen device when present, and the processing. */
  async microphoneRequest(): Promise<{
    device: MediaDeviceInfo | undefined;
    audio: MediaTrackConstraints;
  }> {
    const device = await this.resolve('microphone');
    return { device, audio: microphoneConstraints(this.snapshot.processing, device?.deviceId) };
  }

  /**
   * `role` now works on `device` (undefined: the system default, which is never lost). While in
   * use, its presence is watched; `fallBack` moves the role to the default when it goes.
   */
  use(role: DeviceRole, device: MediaDeviceInfo | undefined, fallBack: () => void): void {
    if (device) this.inUse.set(role, { device, fallBack });
    else this.inUse.delete(role);
    this.followInUse();
  }

  release(role: DeviceRole): void {
    this.inUse.delete(role);
    this.followInUse();
  }

  /** Stores the choice (null: the system default); false, with the user told, when it could not be. */
  choose(role: DeviceRole, device: DeviceOption | null): boolean {
    const key = CHOICE_KEYS[role];
    let failure;
    if (device) {
      failure = writeText(key, JSON.stringify(device));
    } else {
      try {
        localStorage.removeItem(key);
      } catch (error) {
        console.error(`SIP Context: Failed to clear ${key}:`, error);
        failure = 'unavailable' as const;
      }
    }
    if (failure) {
      this.report(notSavedNotice('settings', failure));
      return false;
    }
    this.update({ chosen: { ...this.snapshot.chosen, [role]: device } });
    return true;
  }

  /** Stores one of the microphone's processing switches; false, with the user told, on failure. */
  setProcessing(key: keyof VoiceProcessing, on: boolean): boolean {
    const failure = writeVoiceProcessing(key, on);
    if (failure) {
      this.report(notSavedNotice('settings', failure));
      return false;
    }
    this.update({ processing: { ...this.snapshot.processing, [key]: on } });
    return true;
  }

  /** Plays the ringtone once on the chosen device of `role`; a failure is told to the user. */
  async playTestSound(role: 'speaker' | 'ringer'): Promise<void> {
    try {
      const device = await this.resolve(role);
      const player = new Audio(RINGTONE_URL);
      // Played once: its output goes with the last note, not when the element is collected.
      player.addEventListener('ended', () => release(player), { once: true });
      if (device) await player.setSinkId(device.deviceId);
      await player.play();
    } catch (error) {
      console.error('SIP Context: The test sound failed:', error);
      this.report(`The test sound could not be played: ${String(error)}`);
    }
  }

  private update(changes: Partial<AudioDeviceState>): void {
    this.snapshot = { ...this.snapshot, ...changes };
    for (const listener of [...this.listeners]) listener();
  }

  /** Lists the devices on a timer while any is in use, and only then. */
  private followInUse(): void {
    if (this.inUse.size && this.poll === undefined) {
      this.poll = setInterval(() => void this.refresh(), DEVICE_POLL_MS);
    } else if (!this.inUse.size && this.poll !== undefined) {
      clearInterval(this.poll);
      this.poll = undefined;
    }
  }
}
