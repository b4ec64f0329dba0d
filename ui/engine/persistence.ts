import { sortContacts } from './contacts';
import type { SecretStore } from './secretStore';
import { SEED_CONTACTS, SEED_HISTORY, defaultAccount } from './seeds';
import {
  StorageKeys,
  readJson,
  readPreference,
  readText,
  writeJson,
  writePreference,
  writeText,
} from './storage';
import type { PhoneStore } from './store';
import type { Contact, HistoryEntry, RegistrationState, SipConfig } from './types';

/** Marker of the demo data that earlier versions shipped; such lists are replaced by the seeds. */
const LEGACY_MARKER = 'Dana Whitlow';
const LEGACY_USERNAME = '101';
const LEGACY_DOMAIN = 'sip.example.com';

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
const isOptional = (value: unknown, type: 'string' | 'number') =>
  value === undefined || typeof value === type;

function isContact(value: unknown): value is Contact {
  return (
    isObject(value) &&
    typeof value.id === 'string' &&
    typeof value.name === 'string' &&
    typeof value.number === 'string' &&
    isOptional(value.email, 'string')
  );
}

function isHistoryEntry(value: unknown): value is HistoryEntry {
  return (
    isObject(value) &&
    typeof value.id === 'string' &&
    typeof value.name === 'string' &&
    typeof value.number === 'string' &&
    ['incoming', 'outgoing', 'missed'].includes(value.type as string) &&
    typeof value.timestamp === 'string' &&
    isOptional(value.duration, 'number') &&
    isOptional(value.notes, 'string')
  );
}

const isContactList = (value: unknown): value is Contact[] =>
  Array.isArray(value) && value.every(isContact);
const isHistoryList = (value: unknown): value is HistoryEntry[] =>
  Array.isArray(value) && value.every(isHistoryEntry);

const ACCOUNT_MEMBERS = ['username', 'domain', 'password', 'websocketUrl'] as const;

/** A stored account: an object whose account members, where present, are strings. */
function isStoredAccount(value: unknown): value is Partial<SipConfig> {
  return isObject(value) && ACCOUNT_MEMBERS.every((member) => isOptional(value[member], 'string'));
}

/** How the account's password is obtained once the engine starts. */
export type PasswordSource =
  | { kind: 'account' } // the default account carries it; save it to the secret store
  | { kind: 'legacy' } // the stored record still carried it; move it to the secret store
  | { kind: 'secretStore' }; // read it from the secret store

export interface LoadedPhoneData {
  registrationState: RegistrationState;
  dialpadTonesEnabled: boolean;
  incomingRingtoneEnabled: boolean;
  history: HistoryEntry[];
  contacts: Contact[];
  sipConfig: SipConfig;
  passwordSource: PasswordSource;
}

/**
 * Reads a list: its stored value, else the seeds. The one-time legacy reset replaces a list whose
 * stored text carries the old demo marker (the write-back at start then stores the seeds).
 */
function loadList<T>(
  key: string,
  seeds: readonly T[],
  isValid: (value: unknown) => value is T[],
  applyLegacyReset: boolean,
): T[] {
  if (applyLegacyReset && readText(key)?.includes(LEGACY_MARKER)) return [...seeds];
  return readJson(key, isValid) ?? [...seeds];
}

function loadAccount(
  applyLegacyReset: boolean,
): Pick<LoadedPhoneData, 'sipConfig' | 'passwordSource'> {
  const stored = readJson(StorageKeys.config, isStoredAccount);
  const isLegacy =
    applyLegacyReset &&
    stored !== undefined &&
    (stored.username === LEGACY_USERNAME || stored.domain === LEGACY_DOMAIN);
  if (!stored || isLegacy)
    return { sipConfig: defaultAccount(), passwordSource: { kind: 'account' } };
  const sipConfig: SipConfig = {
    username: stored.username ?? '',
    domain: stored.domain ?? '',
    password: stored.password ?? '',
    websocketUrl: stored.websocketUrl ?? '',
  };
  const passwordSource: PasswordSource =
    stored.password !== undefined ? { kind: 'legacy' } : { kind: 'secretStore' };
  return { sipConfig, passwordSource };
}

/**
 * Reads the stored phone data in start-up order, without writing. The legacy resets run at most
 * once per profile (the write-back at start marks them done), so a user's own extension 101 or a
 * real contact of that name survives later starts.
 */
export function loadPhoneData(): LoadedPhoneData {
  const applyLegacyReset = readText(StorageKeys.legacyResetsDone) !== 'true';
  const registrationState: RegistrationState =
    readText(StorageKeys.autoRegister) === 'true' ? 'Registering' : 'Unregistered';
  const dialpadTonesEnabled = readPreference(StorageKeys.dialpadTones);
  const incomingRingtoneEnabled = readPreference(StorageKeys.incomingRingtone);
  const history = loadList(StorageKeys.history, SEED_HISTORY, isHistoryList, applyLegacyReset);
  const contacts = sortContacts(
    loadList(StorageKeys.contacts, SEED_CONTACTS, isContactList, applyLegacyReset),
  );
  const account = loadAccount(applyLegacyReset);
  return {
    registrationState,
    dialpadTonesEnabled,
    incomingRingtoneEnabled,
    history,
    contacts,
    ...account,
  };
}

/** The stored account record: never the password, which lives in the secret store. */
function writeAccountRecord({ username, domain, websocketUrl }: SipConfig): void {
  writeJson(StorageKeys.config, { username, domain, websocketUrl });
}

/**
 * Keeps the stored keys in step with the store: writes everything back once at start, then each
 * list or record whole after every change. Passwords go to the secret store, one save at a time.
 */
export class PhonePersistence {
  private savedPassword: string | undefined;
  private saving: Promise<void> = Promise.resolve();
  private unsubscribe: (() => void) | undefined;

  constructor(
    private readonly store: PhoneStore,
    private readonly secrets: SecretStore,
  ) {}

  /** Writes back at start and follows changes; resolves once the account's password is known. */
  start(source: PasswordSource): Promise<void> {
    const { state } = this.store;
    writeText(StorageKeys.legacyResetsDone, 'true');
    writePreference(StorageKeys.dialpadTones, state.dialpadTonesEnabled);
    writePreference(StorageKeys.incomingRingtone, state.incomingRingtoneEnabled);
    writeJson(StorageKeys.history, state.history);
    writeJson(StorageKeys.contacts, state.contacts);
    this.unsubscribe = this.store.subscribe((next, previous) => {
      if (next.history !== previous.history) writeJson(StorageKeys.history, next.history);
      if (next.contacts !== previous.contacts) writeJson(StorageKeys.contacts, next.contacts);
      if (next.dialpadTonesEnabled !== previous.dialpadTonesEnabled)
        writePreference(StorageKeys.dialpadTones, next.dialpadTonesEnabled);
      if (next.incomingRingtoneEnabled !== previous.incomingRingtoneEnabled)
        writePreference(StorageKeys.incomingRingtone, next.incomingRingtoneEnabled);
      if (next.sipConfig !== previous.sipConfig) this.saveAccount(next.sipConfig);
    });
    return this.settlePassword(source, state.sipConfig);
  }

  stop(): void {
    this.unsubscribe?.();
    this.unsubscribe = undefined;
  }

  private async settlePassword(source: PasswordSource, loaded: SipConfig): Promise<void> {
    if (source.kind === 'account') {
      this.saveAccount(loaded);
      return;
    }
    if (source.kind === 'legacy') {
      // Rewrite the record without its password only once the secret store holds it.
      this.savedPassword = loaded.password;
      const moved = await this.queueSave(loaded.password);
      if (moved && this.store.state.sipConfig === loaded) writeAccountRecord(loaded);
      return;
    }
    writeAccountRecord(loaded);
    const password = await this.readPassword();
    this.savedPassword = password;
    // An account the user changed meanwhile keeps its own password.
    if (this.store.state.sipConfig === loaded) {
      this.store.update({ sipConfig: { ...loaded, password } });
    }
  }

  private async readPassword(): Promise<string> {
    try {
      return await this.secrets.read();
    } catch (error) {
      console.error('SIP Context: Failed to read the stored SIP password:', error);
      return '';
    }
  }

  private saveAccount(config: SipConfig): void {
    writeAccountRecord(config);
    if (config.password === this.savedPassword) return;
    this.savedPassword = config.password;
    void this.queueSave(config.password);
  }

  /** Saves in call order; true when the secret store took the password. */
  private queueSave(password: string): Promise<boolean> {
    const result = this.saving
      .then(() => this.secrets.save(password))
      .then(
        () => true,
        (error: unknown) => {
          console.error('SIP Context: Failed to save the SIP password:', error);
          return false;
        },
      );
    this.saving = result.then(() => undefined);
    return result;
  }
}
