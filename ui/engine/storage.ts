import { buildSettings } from '../settings';

// Reading and writing the engine's local-storage keys. Every value is a string; lists and records
// are whole JSON texts. A write that fails says why, so the caller can tell the user and keep its
// state in step with what is stored.

export const StorageKeys = {
  config: 'sip_config',
  contacts: 'sip_contacts',
  history: 'sip_call_history',
  autoRegister: 'sip_auto_register',
  dialpadTones: 'sip_dialpad_tones_enabled',
  incomingRingtone: 'sip_incoming_ringtone_enabled',
  provisionApiUrl: 'sip_provision_api_url',
  deviceUuid: 'sip_device_uuid',
  pushToken: 'sip_fcm_push_token',
  /** The number a long press on "1" dials. */
  voicemailNumber: 'sip_voicemail_number',
  /** The PBX's pickup code, dialled before a ringing colleague's extension to take the call. */
  pickupCode: 'sip_pickup_code',
  /** A JSON array of the ids of the contacts whose line status is watched. */
  watchedLines: 'sip_watched_lines',
  /** "true" when Hold tells the far end by re-INVITE; off (local hold) unless set. */
  signalHold: 'sip_signal_hold',
  /** "RFC 4733" (the default) or "SIP INFO": how keys pressed during a call travel. */
  dtmfMethod: 'sip_dtmf_method',
  /** "true" when a second incoming call waits beside the current one instead of getting 486. */
  callWaiting: 'sip_call_waiting',
  /** "true" once the one-time legacy resets have run in this profile. */
  legacyResetsDone: 'sip_legacy_resets_done',
  /** "true" while the account's password could not be kept in the secret store. */
  passwordNotKept: 'sip_password_not_kept',
  /** The browser form of the secret store: the sealed password (see secretStore.ts). */
  sealedPassword: 'sip_password_sealed',
  /**
   * A JSON object of key → text: the text each key held before the engine last replaced it at
   * start (repaired, reset or made anew), so no guess of ours ever destroys what was stored.
   */
  backup: 'sip_backup',
  /** "light", "dark" or "system"; the page reads it before its first paint too (index.html). */
  theme: 'theme',
  /** "true" when a calling link places the call at once instead of only filling the Keypad. */
  linkCallsAtOnce: 'link_calls_at_once',
  /** "true" while Do Not Disturb turns incoming calls away. */
  doNotDisturb: 'do_not_disturb',
  /** JSON `{ id, label }` of the chosen device; absent for the system default. */
  microphone: 'sip_microphone',
  speaker: 'sip_speaker',
  ringer: 'sip_ringer',
  /** "true" or "false": the microphone's processing (defaults in callMedia.ts). */
  echoCancellation: 'sip_echo_cancellation',
  noiseSuppression: 'sip_noise_suppression',
  autoGainControl: 'sip_auto_gain_control',
  /** JSON of the company directory's settings (directoryConfig.ts); its password is not in it. */
  directory: 'sip_directory',
} as const;

/** What a setting is while its key holds nothing usable. */
export const StoredDefaults = {
  /** The default account's extension: a phone still on it has not been provisioned. */
  username: '2001',
  theme: 'system',
  provisionApiUrl: buildSettings.provisioningApiBase,
  /** Hold stays on this phone unless the user asks for it to be signalled. */
  signalHold: false,
  dtmfMethod: 'RFC 4733',
  /** A second caller is told busy unless the user asks for call waiting. */
  callWaiting: false,
} as const;

export function readText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Why a write failed: the storage is full, or it refused for any other reason. */
export type WriteFailure = 'full' | 'unavailable';

/** The notice for a change that could not be stored, by what the change was to. */
const NOT_SAVED = {
  contacts: 'The contact could not be saved',
  history: 'The call could not be saved to Recents',
  settings: 'Your settings could not be saved',
} as const;
const BECAUSE: Record<WriteFailure, string> = {
  full: 'storage is full.',
  unavailable: 'storage is not available.',
};

/** What the user is told when a change to `subject` could not be stored. */
export const notSavedNotice = (subject: keyof typeof NOT_SAVED, failure: WriteFailure) =>
  `${NOT_SAVED[subject]}: ${BECAUSE[failure]}`;

const isQuotaError = (error: unknown) =>
  error instanceof DOMException && (error.name === 'QuotaExceededError' || error.code === 22);

/** Stores `value` under `key`; on failure the stored value is the one before, and the reason is returned. */
export function writeText(key: string, value: string): WriteFailure | undefined {
  try {
    localStorage.setItem(key, value);
    return undefined;
  } catch (error) {
    console.error(`SIP Context: Failed to store ${key}:`, error);
    return isQuotaError(error) ? 'full' : 'unavailable';
  }
}

/**
 * Writes `value` over whatever `key` holds. A different stored text is first kept under the
 * backup key (`keep` may take out what must not be copied, such as a password); when that backup
 * cannot be written, the stored text is left as it is. True when `key` now holds `value`.
 */
export function replaceStored(
  key: string,
  value: string,
  keep: (original: string) => string = (original) => original,
): boolean {
  const original = readText(key);
  if (original === value) return true;
  if (original !== null) {
    const backup = readBackup();
    backup[key] = keep(original);
    if (writeText(StorageKeys.backup, JSON.stringify(backup))) return false;
  }
  return !writeText(key, value);
}

function readBackup(): Record<string, string> {
  try {
    const value: unknown = JSON.parse(readText(StorageKeys.backup) ?? '{}');
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) {
      return { ...(value as Record<string, string>) };
    }
  } catch {
    // An unreadable backup is replaced by a new one.
  }
  return {};
}

/** A preference is off only when its key holds exactly "false". */
export function readPreference(key: string): boolean {
  return readText(key) !== 'false';
}

export const preferenceText = (on: boolean) => (on ? 'true' : 'false');
