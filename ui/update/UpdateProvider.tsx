import type { ReactNode } from 'react';

// Placeholder until the update checker lands.
export function UpdateProvider({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
