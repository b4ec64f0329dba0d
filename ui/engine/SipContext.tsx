import { createContext, useContext } from 'react';
import type { SipApi } from './types';

/** The engine's published fields and actions; SipProvider fills it, tests may provide a fake. */
export const SipContext = createContext<SipApi | null>(null);

export function useSip(): SipApi {
  const api = useContext(SipContext);
  if (!api) throw new Error('useSip must be used within a SipProvider');
  return api;
}
