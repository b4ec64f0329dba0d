import { followDesktopActions, type DesktopActionDependencies } from './desktopActions';
import { tellHost } from './host';
import { watchIncomingCalls } from './incomingCallNotices';
import type { PresenceStore } from './presenceStore';
import { followTrayStatus } from './trayStatus';

// The phone's part of the desktop around its window: the ringing call's notice, the tray's status,
// and the actions that come from outside the window.

/** Whether the user sees the phone now: its window shown and focused. */
export const windowInSight = () => document.visibilityState === 'visible' && document.hasFocus();

export interface DesktopDependencies extends DesktopActionDependencies {
  presence: PresenceStore;
}

/** Follows the phone for the desktop host; returns the stop function. */
export function followDesktop(deps: DesktopDependencies): () => void {
  const stops = [
    watchIncomingCalls({
      store: deps.store,
      inSight: windowInSight,
      show: (caller) => tellHost('show_incoming_call', caller),
      withdraw: () => tellHost('withdraw_incoming_call', {}),
    }),
    followTrayStatus(deps.doNotDisturb, deps.presence, (status) =>
      tellHost('set_tray_status', status),
    ),
    followDesktopActions(deps),
  ];
  return () => stops.forEach((stop) => stop());
}
