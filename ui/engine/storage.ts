// Reading and writing the engine's local-storage keys. Every value is a string; lists and records
// are whole JSON texts. A value that is missing, not JSON or of the wrong shape reads as absent, so
// the caller falls back to that key's default and nothing else is touched.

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
  /** "true" once the one-time legacy resets have run in this profile. */
  legacyResetsDone: 'sip_legacy_resets_done',
  /** The account last used for a real registration, to tell the host when it is a new one. */
  lastAccount: 'sip_last_account',
  /** The browser form of the secret store: the sealed password (see secretStore.ts). */
  sealedPassword: 'sip_password_sealed',
} as const;

export function readText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch (error) {
    console.error(`SIP Context: Failed to store ${key}:`, error);
  }
}

/** The parsed JSON under `key` when it passes `isValid`, else undefined. */
export function readJson<T>(key: string, isValid: (value: unknown) => value is T): T | undefined {
  const text = readText(key);
  if (text === null) return undefined;
  try {
    const value: unknown = JSON.parse(text);
    return isValid(value) ? value : undefined;
  } catch {
    return undefined;
  }
}

export function writeJson(key: string, value: unknown): void {
  writeText(key, JSON.stringify(value));
}

/** A preference is off only when its key holds exactly "false". */
export function readPreference(key: string): boolean {
  return readText(key) !== 'false';
}

export function writePreference(key: string, on: boolean): void {
  writeText(key, on ? 'true' : 'false');
}
