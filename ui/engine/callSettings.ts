import { StorageKeys, StoredDefaults, preferenceText, readText } from './storage';

// The Calls settings: how hold and DTMF reach the far end, and whether a second caller may wait.
// Read at the moment they are used, so a change applies to the next press or call.

export const DTMF_METHODS = ['RFC 4733', 'SIP INFO'] as const;
export type DtmfMethod = (typeof DTMF_METHODS)[number];

const readSwitch = (key: string, fallback: boolean) => {
  const stored = readText(key);
  return stored === null ? fallback : stored === 'true';
};

export class CallSettings {
  /** `store` writes a value and tells the user when it could not; false then. */
  constructor(private readonly store: (key: string, value: string) => boolean) {}

  /** Off unless turned on: the local hold stays what a user gets. */
  signalHold = (): boolean => readSwitch(StorageKeys.signalHold, StoredDefaults.signalHold);

  setSignalHold(on: boolean): boolean {
    return this.store(StorageKeys.signalHold, preferenceText(on));
  }

  /** Off unless turned on: a second caller gets 486 Busy Here. */
  callWaiting = (): boolean => readSwitch(StorageKeys.callWaiting, StoredDefaults.callWaiting);

  setCallWaiting(on: boolean): boolean {
    return this.store(StorageKeys.callWaiting, preferenceText(on));
  }

  dtmfMethod = (): DtmfMethod => {
    const stored = readText(StorageKeys.dtmfMethod);
    return DTMF_METHODS.find((method) => method === stored) ?? StoredDefaults.dtmfMethod;
  };

  setDtmfMethod(method: DtmfMethod): boolean {
    return this.store(StorageKeys.dtmfMethod, method);
  }
}
