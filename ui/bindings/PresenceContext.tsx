import { createContext, useContext } from 'react';
import { useSyncExternalStoreWithSelector } from 'use-sync-external-store/with-selector';
import type { Presence } from '../engine/presence';

/** Where the screens read voicemail and line status: the current state, and word of changes. */
export interface PresenceSource {
  subscribe(listener: () => void): () => void;
  getPresence(): Presence;
}

/** The running engine's presence (or a test's fake of it); SipProvider fills it. */
export const PresenceContext = createContext<PresenceSource | null>(null);

/** One value of the presence state; the component renders again only when it changes. */
export function usePresence<T>(select: (presence: Presence) => T): T {
  const source = useContext(PresenceContext);
  if (!source) throw new Error('usePresence must be used within a SipProvider');
  return useSyncExternalStoreWithSelector(source.subscribe, source.getPresence, undefined, select);
}
