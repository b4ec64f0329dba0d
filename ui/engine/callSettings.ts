import { StorageKeys, StoredDefaults, preferenceText, readText, writeText } from './storage';

// The Calls settings: how hold and DTMF reach the far end. Read at the moment they are used, so a
// change applies to the next press.

export const DTMF_METHODS = ['RFC 4733', 'SIP INFO'] as const;
export type DtmfMethod = (typeof DTMF_METHODS)[number];

/** Off unless turned on: the local hold stays what a user gets. */
export function readSignalHold(): boolean {
  const stored = readText(StorageKeys.signalHold);
  return stored === null ? StoredDefaults.signalHold : stored === 'true';
}

export function writeSignalHold(on: boolean): boolean {
  return !writeText(StorageKeys.signalHold, preferenceText(on));
}

/** Off unless turned on: a second caller gets 486 Busy Here. */
export function readCallWaiting(): boolean {
  const stored = readText(StorageKeys.callWaiting);
  return stored === null ? StoredDefaults.callWaiting : stored === 'true';
}

export function writeCallWaiting(on: boolean): boolean {
  return !writeText(StorageKeys.callWaiting, preferenceText(on));
}

export function readDtmfMethod(): DtmfMethod {
  const stored = readText(StorageKeys.dtmfMethod);
  return DTMF_METHODS.find((method) => method === stored) ?? StoredDefaults.dtmfMethod;
}

export function writeDtmfMethod(method: DtmfMethod): boolean {
  return !writeText(StorageKeys.dtmfMethod, method);
}
