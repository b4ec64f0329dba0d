import { useEffect, useState, useSyncExternalStore, type ReactNode } from 'react';
import { PhoneEngine } from '../engine/phoneEngine';
import { PromptContext } from './PromptContext';
import { SipContext } from './SipContext';
import { exposeForTests } from './testHandle';

/**
 * Binds one phone engine to React for as long as it is mounted. The engine is made and started in
 * an effect, so a strict-mode remount disposes the first engine before the second one starts.
 */
export function SipProvider({ children }: { children: ReactNode }) {
  const [engine, setEngine] = useState<PhoneEngine | null>(null);
  useEffect(() => {
    const created = new PhoneEngine();
    created.start();
    const hide = exposeForTests(created);
    // The engine is an outside system made for this mount; publishing it once is the point.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    setEngine(created);
    return () => {
      hide();
      created.dispose();
    };
  }, []);
  // The context holds the engine itself, which never changes: each screen subscribes to the
  // fields it shows (see useSipFields), so a change re-renders only the screens that read it.
  return engine ? (
    <SipContext.Provider value={engine}>
      <PromptBinding engine={engine}>{children}</PromptBinding>
    </SipContext.Provider>
  ) : null;
}

/** The engine's questions to the user, renewed only when one of them changes. */
function PromptBinding({ engine, children }: { engine: PhoneEngine; children: ReactNode }) {
  const prompts = useSyncExternalStore(engine.prompts.subscribe, engine.getPrompts);
  return <PromptContext.Provider value={prompts}>{children}</PromptContext.Provider>;
}
