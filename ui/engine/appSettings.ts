import { AudioDevices } from './audioDevices';
import { CallSettings } from './callSettings';
import { DirectorySettings } from './directorySettings';
import { DoNotDisturb } from './doNotDisturb';
import { invokeHost } from './host';
import {
  StorageKeys,
  StoredDefaults,
  notSavedNotice,
  preferenceText,
  readText,
  writeText,
} from './storage';

export type ThemeChoice = 'light' | 'dark' | 'system';

const THEME_CHOICES: readonly string[] = ['light', 'dark', 'system'];

/**
 * The phone's settings beside the screens' contract: the look, how calling links behave, the last
 * provisioning server, the host's login start, Do Not Disturb, the audio devices, the Calls
 * settings and the company directory's. A change that
 * cannot be stored is refused and `report` tells the user why, as for the contract's own settings.
 */
export class AppSettings {
  readonly doNotDisturb: DoNotDisturb;
  /** The chosen microphone, speaker and ringer, and the microphone's processing. */
  readonly audio: AudioDevices;
  /** How hold and keys reach the far end, and call waiting. */
  readonly calls = new CallSettings((key, value) => this.store(key, value));
  /** Where the company directory is and how its entries read. */
  readonly directory: DirectorySettings;

  constructor(private readonly report: (notice: string) => void) {
    this.audio = new AudioDevices(report);
    this.directory = new DirectorySettings((key, value) => this.store(key, value), report);
    this.doNotDisturb = new DoNotDisturb(readText(StorageKeys.doNotDisturb) === 'true', (on) =>
      this.store(StorageKeys.doNotDisturb, preferenceText(on)),
    );
  }

  theme(): ThemeChoice {
    const stored = readText(StorageKeys.theme);
    return stored !== null && THEME_CHOICES.includes(stored)
      ? (stored as ThemeChoice)
      : StoredDefaults.theme;
  }

  /** False, with the user told, when the choice could not be stored. */
  setTheme(choice: ThemeChoice): boolean {
    return this.store(StorageKeys.theme, choice);
  }

  linkCallsAtOnce(): boolean {
    return readText(StorageKeys.linkCallsAtOnce) === 'true';
  }

  /** False, with the user told, when the choice could not be stored. */
  setLinkCallsAtOnce(on: boolean): boolean {
    return this.store(StorageKeys.linkCallsAtOnce, on ? 'true' : 'false');
  }

  /** The provisioning server of the last activation, else the built-in one. */
  provisionApiUrl(): string {
    return readText(StorageKeys.provisionApiUrl) || StoredDefaults.provisionApiUrl;
  }

  /** Whether the host starts the phone at login; undefined when the host cannot tell. */
  async startAtLogin(): Promise<boolean | undefined> {
    try {
      return (await invokeHost<boolean>('get_autostart')) === true;
    } catch (error) {
      console.error('Talvera: Reading the login start failed:', error);
      return undefined;
    }
  }

  /** Writes or removes the host's login entry; false, with the user told, when that failed. */
  async setStartAtLogin(on: boolean): Promise<boolean> {
    try {
      await invokeHost('set_autostart', { enabled: on });
      return true;
    } catch (error) {
      this.report(`Start at login could not be changed: ${String(error)}`);
      return false;
    }
  }

  private store(key: string, value: string): boolean {
    const failure = writeText(key, value);
    if (failure) this.report(notSavedNotice('settings', failure));
    return !failure;
  }
}
