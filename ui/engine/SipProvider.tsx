import type { ReactNode } from 'react';

// Placeholder until the phone engine lands: renders its children without a SipContext.
export function SipProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
