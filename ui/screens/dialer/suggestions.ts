import { findContactByNumber, normalizeNumber } from '../../engine/numbers';
import type { Contact, HistoryEntry } from '../../engine/types';

export interface Suggestion {
  entry: HistoryEntry;
  displayName: string;
}

const MAX_SUGGESTIONS = 2;

function matches(entry: HistoryEntry, typed: string, typedDigits: string): boolean {
  return (
    (typedDigits !== '' && normalizeNumber(entry.number).includes(typedDigits)) ||
    entry.number.includes(typed) ||
    entry.name.toLowerCase().includes(typed.toLowerCase())
  );
}

/**
 * Up to two recent calls that match the typed number, newest first, one per stored number, each
 * named after its contact when one has the same number.
 */
export function findSuggestions(
  typed: string,
  history: readonly HistoryEntry[],
  contacts: readonly Contact[],
): Suggestion[] {
  if (typed.trim() === '') return [];
  const typedDigits = normalizeNumber(typed);
  const taken = new Set<string>();
  const found: Suggestion[] = [];
  for (const entry of history) {
    if (found.length === MAX_SUGGESTIONS) break;
    if (taken.has(entry.number) || !matches(entry, typed, typedDigits)) continue;
    taken.add(entry.number);
    const contact = findContactByNumber(contacts, entry.number);
    found.push({ entry, displayName: contact?.name ?? entry.name });
  }
  return found;
}
