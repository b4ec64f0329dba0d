import { hostBridge } from '../engine/host';

/** Where the page runs: which download it is offered and how it is opened. */
export type HostKind = 'desktop' | 'android' | 'web';

interface MobileRuntime {
  isNativePlatform?: () => boolean;
}

declare global {
  interface Window {
    Capacitor?: MobileRuntime;
  }
}

/** Worked out afresh at each call: the desktop host's bridge, else a native mobile runtime. */
export function hostKind(): HostKind {
  if (hostBridge()) return 'desktop';
  if (typeof window !== 'undefined' && window.Capacitor?.isNativePlatform?.() === true) {
    return 'android';
  }
  return 'web';
}
