import type { DirectoryPerson } from '../../engine/directoryAnswers';
import { findContactByNumber, normalizeNumber } from '../../engine/numbers';
import type { Contact, HistoryEntry } from '../../engine/types';

export interface Suggestion {
  entry: HistoryEntry;
  displayName: string;
}

/** A colleague from the company directory, suggested by one of their numbers. */
export interface DirectorySuggestion {
  name: string;
  number: string;
}

export const MAX_SUGGESTIONS = 2;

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

/**
 * The directory's people beside the recent calls, within the same room: when both have matches,
 * the directory gets at least one place. Each person is suggested by the number the typed digits
 * are part of; one no longer matching the text (an answer to shorter text) or whose number is
 * suggested from the recents already is left out.
 */
export function withDirectory(
  typed: string,
  recents: readonly Suggestion[],
  people: readonly DirectoryPerson[],
): { recents: Suggestion[]; directory: DirectorySuggestion[] } {
  const typedDigits = normalizeNumber(typed);
  const taken = new Set(recents.map(({ entry }) => normalizeNumber(entry.number)));
  const directory = people.flatMap((person) => {
    const found = typedDigits
      ? person.numbers.find(({ number }) => normalizeNumber(number).includes(typedDigits))
      : undefined;
    const byName = !found && person.name.toLowerCase().includes(typed.trim().toLowerCase());
    const number = found?.number ?? (byName ? person.numbers[0].number : undefined);
    return number && !taken.has(normalizeNumber(number)) ? [{ name: person.name, number }] : [];
  });
  const kept = recents.slice(0, directory.length > 0 ? MAX_SUGGESTIONS - 1 : MAX_SUGGESTIONS);
  return { recents: kept, directory: directory.slice(0, MAX_SUGGESTIONS - kept.length) };
}
