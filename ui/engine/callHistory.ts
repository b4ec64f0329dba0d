import { withNewCall } from './history';
import type { PhoneStore } from './store';
import type { CallType, HistoryEntry } from './types';

// The history entry every call leaves behind.

export interface FinishedCall {
  number: string;
  name: string;
  type: CallType;
  duration: number;
  notes: string;
  /** The number the call was passed on to. */
  transferredTo?: string;
  /** Turned away by Do Not Disturb. */
  doNotDisturb?: boolean;
}

/** Adds one entry at the top of the history, stamped now; returns its id. */
export function addHistoryEntry(store: PhoneStore, call: FinishedCall): string {
  const id = newHistoryId(store.state.history, Date.now());
  store.update((state) => {
    const entry: HistoryEntry = {
      id,
      name: call.name,
      number: call.number,
      type: call.type,
      timestamp: new Date().toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' }),
    };
    if (call.duration > 0) entry.duration = call.duration;
    if (call.notes) entry.notes = call.notes;
    if (call.transferredTo) entry.transferredTo = call.transferredTo;
    if (call.doNotDisturb) entry.doNotDisturb = true;
    return { history: withNewCall(state.history, entry) };
  });
  return id;
}

/** Marks the entry `id` as a call passed on to `number`, once the transfer's outcome says so. */
export function markTransferred(store: PhoneStore, id: string, number: string): void {
  store.update((state) => ({
    history: state.history.map((entry) =>
      entry.id === id ? { ...entry, transferredTo: number } : entry,
    ),
  }));
}

/**
 * The entry of the call the published fields describe: an outgoing call stays "outgoing", an
 * incoming one is "incoming" once it was answered, even if it ended before its first second, and
 * "missed" otherwise.
 */
export function currentCallEntry(
  store: PhoneStore,
  { direction, answered }: { direction: 'incoming' | 'outgoing'; answered: boolean },
  contactName: (number: string) => string,
): FinishedCall | undefined {
  const state = store.state;
  if (!state.callerNumber) return undefined;
  const directoryName =
    state.directoryCaller?.number === state.callerNumber ? state.directoryCaller.name : '';
  return {
    number: state.callerNumber,
    name: contactName(state.callerNumber) || directoryName || state.callerName || 'Unknown',
    type: direction === 'outgoing' ? 'outgoing' : answered ? 'incoming' : 'missed',
    duration: state.callDuration,
    notes: state.callNotes.trim(),
  };
}

/** "h-{milliseconds}", moved on by a millisecond when two calls end within the same one. */
function newHistoryId(history: readonly HistoryEntry[], now: number): string {
  const taken = new Set(history.map((entry) => entry.id));
  let stamp = now;
  while (taken.has(`h-${stamp}`)) stamp += 1;
  return `h-${stamp}`;
}
