import { useEffect, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';
import { UpdateContext, type UpdateApi } from './UpdateContext';
import { UpdateChecker } from './updateChecker';

export { useUpdate } from './UpdateContext';

/** Runs the update checks for as long as it is mounted and publishes their result. */
export function UpdateProvider({ children }: { children: ReactNode }) {
  const [checker] = useState(() => new UpdateChecker());
  useEffect(() => checker.start(), [checker]);
  const state = useSyncExternalStore(checker.subscribe, () => checker.state);
  const api = useMemo<UpdateApi>(
    () => ({
      ...state,
      checkForUpdates: checker.check,
      performUpdate: checker.performUpdate,
      dismissUpdate: checker.dismissUpdate,
    }),
    [state, checker],
  );
  return <UpdateContext.Provider value={api}>{children}</UpdateContext.Provider>;
}
