import { createContext, useContext, useSyncExternalStore } from 'react';
import { useSyncExternalStoreWithSelector } from 'use-sync-external-store/with-selector';
import type { AppSettings } from '../engine/appSettings';
import type { CallReminders } from '../engine/callReminders';
import type { Directory } from '../engine/directory';
import type { SipApi } from '../engine/types';

/**
 * Where the screens read the engine's contract (the current one, and word of every change) and
 * reach the settings beside it.
 */
export interface SipSource {
  subscribe(listener: () => void): () => void;
  getApi(): SipApi;
  readonly settings: AppSettings;
  /** "Remind Me" on a ringing call. */
  readonly reminders: Pick<CallReminders, 'remindMe'>;
  /** The company directory, off without a desktop host. */
  readonly directory: Directory;
}

/** The running engine (or a test's fake of it); SipProvider fills it. */
export const SipContext = createContext<SipSource | null>(null);

function useSipSource(): SipSource {
  const source = useContext(SipContext);
  if (!source) throw new Error('useSip must be used within a SipProvider');
  return source;
}

/**
 * One value derived from the contract. The component renders again only when that value changes
 * (by `isEqual`), so a call-timer tick leaves every screen that does not show the timer alone.
 */
export function useSipSelector<T>(
  select: (api: SipApi) => T,
  isEqual: (a: T, b: T) => boolean = Object.is,
): T {
  const source = useSipSource();
  return useSyncExternalStoreWithSelector(
    source.subscribe,
    source.getApi,
    undefined,
    select,
    isEqual,
  );
}

/** The named members of the contract, renewed only when one of them changes. */
export function useSipFields<K extends keyof SipApi>(...keys: K[]): Pick<SipApi, K> {
  return useSipSelector(
    (api) => {
      const picked = {} as Pick<SipApi, K>;
      for (const key of keys) picked[key] = api[key];
      return picked;
    },
    (a, b) => keys.every((key) => Object.is(a[key], b[key])),
  );
}

/** The settings beside the contract: the look, calling links, provisioning server, login start. */
export function useAppSettings(): AppSettings {
  return useSipSource().settings;
}

/** Whether Do Not Disturb is on, renewed at each change. */
export function useDoNotDisturb(): boolean {
  const { doNotDisturb } = useSipSource().settings;
  return useSyncExternalStore(doNotDisturb.subscribe, doNotDisturb.isOn);
}

/** Declines the ringing call and reminds the user to call back later. */
export function useRemindMe(): () => void {
  return useSipSource().reminders.remindMe;
}

/** The company directory: searches, the connection test and its settings. */
export function useDirectory(): Directory {
  return useSipSource().directory;
}

/** The whole contract; the component renders again on every change of any field. */
export function useSip(): SipApi {
  return useSipSelector((api) => api);
}
