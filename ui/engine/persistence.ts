import { sortContacts } from './contacts';
import type { PromptStore } from './prompts';
import { isMockAccount } from './registration';
import type { SecretStore } from './secretStore';
import { SEED_CONTACTS, SEED_HISTORY, defaultAccount } from './seeds';
import {
  StorageKeys,
  notSavedNotice,
  preferenceText,
  readPreference,
  readText,
  replaceStored,
  writeText,
  type WriteFailure,
} from './storage';
import {
  parseStored,
  readAccount,
  readContacts,
  readHistory,
  withoutPassword,
  type ReadList,
} from './storedRecords';
import type { PhoneState, PhoneStore } from './store';
import type { Contact, HistoryEntry, RegistrationState, SipConfig } from './types';

/** Marker of the demo data that earlier versions shipped; such lists are replaced by the seeds. */
const LEGACY_MARKER = 'Dana Whitlow';
const LEGACY_USERNAME = '101';
const LEGACY_DOMAIN = 'sip.example.com';

export const PASSWORD_NOT_KEPT_ALERT =
  'Your password could not be kept: this computer has no secret store (Secret Service). ' +
  'You will be asked for it at the next start.';

/** The built-in account: its password comes with the build, so it never needs keeping. */
function isDefaultAccount({ username, domain, websocketUrl }: SipConfig): boolean {
  const builtIn = defaultAccount();
  return (
    username === builtIn.username &&
    domain === builtIn.domain &&
    websocketUrl === builtIn.websocketUrl
  );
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
 * Reads a list: its usable stored elements, else the seeds. The one-time legacy reset replaces a
 * list whose stored text carries the old demo marker (the write-back at start then stores the
 * seeds, keeping the text it replaces under the backup key).
 */
function loadList<T>(
  key: string,
  seeds: readonly T[],
  read: (value: unknown) => ReadList<T> | undefined,
  applyLegacyReset: boolean,
): T[] {
  const text = readText(key);
  if (applyLegacyReset && text?.includes(LEGACY_MARKER)) return [...seeds];
  const stored = read(parseStored(text));
  if (stored && (stored.repaired || stored.dropped)) {
    console.warn(
      `SIP Context: ${key}: repaired ${stored.repaired} and left out ${stored.dropped} unusable entries`,
    );
  }
  return stored?.list ?? [...seeds];
}

function loadAccount(
  applyLegacyReset: boolean,
): Pick<LoadedPhoneData, 'sipConfig' | 'passwordSource'> {
  const stored = readAccount(parseStored(readText(StorageKeys.config)));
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
  const history = loadList(StorageKeys.history, SEED_HISTORY, readHistory, applyLegacyReset);
  const contacts = sortContacts(
    loadList(StorageKeys.contacts, SEED_CONTACTS, readContacts, applyLegacyReset),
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
const accountRecord = ({ username, domain, websocketUrl }: SipConfig) =>
  JSON.stringify({ username, domain, websocketUrl });

export const OLD_CALLS_REMOVED_NOTICE =
  'Storage is full: the oldest calls were removed from Recents.';

/**
 * The history without its oldest calls that together took at least `chars` characters of its
 * stored text, keeping at least `keep` calls.
 */
function withoutOldestCalls(history: HistoryEntry[], chars: number, keep: number): HistoryEntry[] {
  let freed = 0;
  let length = history.length;
  while (length > keep && freed < chars) {
    length -= 1;
    freed += JSON.stringify(history[length]).length + 1;
  }
  return history.slice(0, length);
}

/** Room wanted at first when storage is full, in characters; doubled at each further try. */
const FIRST_ROOM = 512;

/**
 * Keeps the stored keys in step with the store: writes everything back once at start, then each
 * list or record whole with every change, before the change is published. A change that cannot be
 * stored is not published: the field keeps its stored value and the notice says why. When storage
 * is full, the oldest calls make room for the user's contacts and for a newly recorded call.
 * Passwords go to the secret store, one save at a time.
 */
export class PhonePersistence {
  private savedPassword: string | undefined;
  private saving: Promise<void> = Promise.resolve();
  private stopSettling: (() => void) | undefined;

  constructor(
    private readonly store: PhoneStore,
    private readonly secrets: SecretStore,
    private readonly prompts: PromptStore,
  ) {}

  /** Writes back at start and follows changes; resolves once the account's password is known. */
  start(source: PasswordSource): Promise<void> {
    const { state } = this.store;
    writeText(StorageKeys.legacyResetsDone, 'true');
    replaceStored(StorageKeys.dialpadTones, preferenceText(state.dialpadTonesEnabled));
    replaceStored(StorageKeys.incomingRingtone, preferenceText(state.incomingRingtoneEnabled));
    replaceStored(StorageKeys.history, JSON.stringify(state.history));
    replaceStored(StorageKeys.contacts, JSON.stringify(state.contacts));
    this.stopSettling = this.store.settleWith(this.settle);
    return this.settlePassword(source, state.sipConfig);
  }

  stop(): void {
    this.stopSettling?.();
    this.stopSettling = undefined;
  }

  /** Stores what changed from `previous` to `next`; returns what may be published. */
  private readonly settle = (next: PhoneState, previous: PhoneState): PhoneState => {
    const state = { ...next };
    const notices: string[] = [];
    if (next.history !== previous.history) {
      // A recorded call may push the oldest calls out; clearing the history always fits.
      const saved = this.saveList(StorageKeys.history, next.history, next.history, 1);
      state.history = saved.failure ? previous.history : saved.history;
      if (saved.failure) notices.push(notSavedNotice('history', saved.failure));
      else if (saved.history !== next.history) notices.push(OLD_CALLS_REMOVED_NOTICE);
    }
    if (next.contacts !== previous.contacts) {
      // The user's contacts come before old calls.
      const saved = this.saveList(StorageKeys.contacts, next.contacts, state.history, 0);
      if (saved.failure) {
        state.contacts = previous.contacts;
        notices.push(notSavedNotice('contacts', saved.failure));
      }
      if (saved.history !== state.history) {
        state.history = saved.history;
        notices.push(OLD_CALLS_REMOVED_NOTICE);
      }
    }
    const settings = [
      [StorageKeys.dialpadTones, 'dialpadTonesEnabled'],
      [StorageKeys.incomingRingtone, 'incomingRingtoneEnabled'],
    ] as const;
    for (const [key, field] of settings) {
      if (next[field] === previous[field]) continue;
      const failure = writeText(key, preferenceText(next[field]));
      if (!failure) continue;
      state[field] = previous[field];
      notices.push(notSavedNotice('settings', failure));
    }
    if (next.sipConfig !== previous.sipConfig) {
      const failure = this.saveAccount(next.sipConfig);
      if (failure) {
        state.sipConfig = previous.sipConfig;
        notices.push(notSavedNotice('settings', failure));
      }
    }
    if (notices.length) state.alertMessage = notices.join(' ');
    return state;
  };

  /**
   * Writes a list whole. When storage is full, the oldest calls of `history` (beyond its first
   * `keepCalls`) are given up a few at a time, each shorter history stored, until the list fits;
   * when it never fits, the history is stored as it was. Returns the history as now stored, and
   * the failure when the list could not be stored.
   */
  private saveList(
    key: string,
    list: unknown[],
    history: HistoryEntry[],
    keepCalls: number,
  ): { history: HistoryEntry[]; failure?: WriteFailure } {
    const savingHistory = list === history;
    let room = FIRST_ROOM;
    let kept = history;
    for (;;) {
      const failure = writeText(key, JSON.stringify(savingHistory ? kept : list));
      if (!failure) return { history: kept };
      if (failure !== 'full' || kept.length <= keepCalls) {
        const restored = savingHistory || !writeText(StorageKeys.history, JSON.stringify(history));
        return { history: restored ? history : kept, failure };
      }
      kept = withoutOldestCalls(kept, room, keepCalls);
      room *= 2;
      if (!savingHistory && writeText(StorageKeys.history, JSON.stringify(kept))) {
        return { history, failure };
      }
    }
  }

  private async settlePassword(source: PasswordSource, loaded: SipConfig): Promise<void> {
    const keepOriginal = () =>
      replaceStored(StorageKeys.config, accountRecord(loaded), withoutPassword);
    if (source.kind === 'account') {
      keepOriginal();
      this.savePassword(loaded);
      return;
    }
    if (source.kind === 'legacy') {
      // Rewrite the record without its password only once the secret store holds it.
      this.savedPassword = loaded.password;
      const moved = await this.queueSave(loaded.password);
      if (moved && this.store.state.sipConfig === loaded) keepOriginal();
      return;
    }
    keepOriginal();
    const stored = await this.readPassword();
    // An account the user changed meanwhile keeps its own password.
    if (this.store.state.sipConfig !== loaded) return;
    let password = stored ?? '';
    const lost =
      stored === undefined || (!stored && readText(StorageKeys.passwordNotKept) === 'true');
    if (lost && !isMockAccount(loaded.websocketUrl) && loaded.username) {
      if (isDefaultAccount(loaded)) password = defaultAccount().password;
      else this.prompts.update({ passwordNeeded: true });
    }
    this.savedPassword = password;
    this.store.update({ sipConfig: { ...loaded, password } });
  }

  /** The stored password; undefined when the secret store cannot be read. */
  private async readPassword(): Promise<string | undefined> {
    try {
      return await this.secrets.read();
    } catch (error) {
      console.error('SIP Context: Failed to read the stored SIP password:', error);
      return undefined;
    }
  }

  /** The record, then the password once the record is stored. */
  private saveAccount(config: SipConfig): WriteFailure | undefined {
    const record = accountRecord(config);
    if (readText(StorageKeys.config) !== record) {
      const failure = writeText(StorageKeys.config, record);
      if (failure) return failure;
    }
    this.savePassword(config);
    return undefined;
  }

  private savePassword(config: SipConfig): void {
    const { password } = config;
    if (password === this.savedPassword) return;
    this.savedPassword = password;
    if (password && this.prompts.state.passwordNeeded) {
      this.prompts.update({ passwordNeeded: false });
    }
    void this.queueSave(password).then((kept) => {
      writeText(StorageKeys.passwordNotKept, String(!kept));
      // The user must know now, not when the next start asks again.
      if (!kept && password && !isDefaultAccount(config)) {
        this.store.update({ alertMessage: PASSWORD_NOT_KEPT_ALERT });
      }
    });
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
