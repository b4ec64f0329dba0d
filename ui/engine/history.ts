import type { HistoryEntry } from './types';

/** The most calls the history keeps: the newest, so years of calls never fill the storage. */
export const HISTORY_LIMIT = 1000;

/** The history with `entry` as its newest call; the oldest calls beyond the limit are left out. */
export function withNewCall(history: readonly HistoryEntry[], entry: HistoryEntry): HistoryEntry[] {
  return [entry, ...history.slice(0, HISTORY_LIMIT - 1)];
}
