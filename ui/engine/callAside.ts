import { SessionState } from 'sip.js';
import type { Call } from './call';
import { addHistoryEntry, type FinishedCall } from './callHistory';
import { listCall, listedCall, unlistCall } from './callList';
import { moveCallState } from './callStates';
import { CLEARED_CALL_FIELDS, type PhoneStore } from './store';

// Calls put aside for another (a second line): held by signalling, listed in `otherCalls` while
// the call fields are free for the next call, and each leaving its own history entry when it ends.

/** Lists the current call, held and as `entry` describes it, beside the next; the phone is free. */
export function listAside(store: PhoneStore, call: Call, entry: FinishedCall): void {
  call.aside = entry;
  call.stopMediaWatch();
  const listed = {
    id: call.id,
    name: entry.name,
    number: entry.number,
    state: 'Held' as const,
    held: true,
    duration: entry.duration,
  };
  store.batch(() => {
    moveCallState(store, 'aside', CLEARED_CALL_FIELDS);
    listCall(store, listed);
  });
}

/** The talk time of a listed call, which counts on while it is listed. */
export function listedDuration(store: PhoneStore, call: Call): number {
  const listed = listedCall(store, call.id);
  return listed?.duration ?? call.aside?.duration ?? 0;
}

/** Follows a listed call's session: once it ends, its entry is written and it leaves the list. */
export function followAsideEnd(store: PhoneStore, call: Call, state: SessionState): void {
  if (state !== SessionState.Terminated || !call.aside || call.historyRecorded) return;
  call.historyRecorded = true;
  call.entryId = addHistoryEntry(store, { ...call.aside, duration: listedDuration(store, call) });
  unlistCall(store, call.id);
}
