import { createContext, useContext } from 'react';
import type { UpdateState } from './updateChecker';

/** The update checker's published fields and actions. */
export interface UpdateApi extends UpdateState {
  checkForUpdates: () => Promise<void>;
  performUpdate: () => Promise<void>;
  dismissUpdate: () => void;
}

export const UpdateContext = createContext<UpdateApi | null>(null);

export function useUpdate(): UpdateApi {
  const api = useContext(UpdateContext);
  if (!api) throw new Error('useUpdate must be used within an UpdateProvider');
  return api;
}
