import { findContactByNumber } from './numbers';
import type { PhoneStore } from './store';
import type { Contact, HistoryEntry } from './types';

export interface MissedCallNoticeDependencies {
  store: PhoneStore;
  /** Whether the user sees the phone now: its window shown and focused. */
  inSight(): boolean;
  /** Calls back on each key press or pointer press in the page; returns the stop function. */
  onUserInput(listener: () => void): () => void;
  /** Raises the desktop's notice for a missed call from `caller` (a name or a number). */
  notify(caller: string): void;
}

interface Ringing {
  unseenAtStart: boolean;
  userActed: boolean;
}

/** The caller as the notice names them: the contact's name, else the number as it came. */
function noticeCaller(entry: HistoryEntry, contacts: readonly Contact[]): string {
  return findContactByNumber(contacts, entry.number)?.name ?? entry.number;
}

/**
 * Tells the desktop about each call missed out of the user's sight. A ringing call brings the
 * window up by itself, so what counts is whether the window was out of sight when the call began
 * to ring (or is when the call is missed) and whether the user touched the phone meanwhile: a
 * call they declined is not news to them. Returns the stop function.
 */
export function watchMissedCalls(deps: MissedCallNoticeDependencies): () => void {
  let ringing: Ringing | undefined;
  const stopInput = deps.onUserInput(() => {
    if (ringing) ringing.userActed = true;
  });
  const stopStore = deps.store.subscribe((state, previous) => {
    if (state.callState === 'Incoming' && previous.callState !== 'Incoming') {
      ringing = { unseenAtStart: !deps.inSight(), userActed: false };
    }
    const newest = state.history[0];
    // A call Do Not Disturb turned away is in Recents; a notice would disturb all the same.
    if (
      newest &&
      newest !== previous.history[0] &&
      newest.type === 'missed' &&
      !newest.doNotDisturb
    ) {
      const unattended = ringing
        ? !ringing.userActed && (ringing.unseenAtStart || !deps.inSight())
        : !deps.inSight();
      ringing = undefined;
      if (unattended) deps.notify(noticeCaller(newest, state.contacts));
    }
    if (state.callState === 'Idle') ringing = undefined;
  });
  return () => {
    stopInput();
    stopStore();
  };
}
