// What the file readers hand to the import planner: contacts as read, and what could not be read.

/** One contact read from a file, before it is given an id. */
export interface ImportEntry {
  name: string;
  number: string;
  email?: string;
}

/** A card or line that was not understood: where it is ("Card 3", "Line 7") and why. */
export interface ImportProblem {
  where: string;
  reason: string;
}

export interface ReadContacts {
  entries: ImportEntry[];
  problems: ImportProblem[];
}

/** A phone number as a file gives it, with its kind in words ("Mobile", "Work") when known. */
export interface LabelledNumber {
  number: string;
  label?: string;
}

/**
 * One entry per number, since a contact holds one number. With several numbers each entry is
 * named after its number's kind ("Anna Berg (Mobile)"); a kind given twice is counted on
 * ("Anna Berg (Mobile 2)"), and a number without a kind is "Other".
 */
export function entriesForPerson(
  name: string,
  numbers: readonly LabelledNumber[],
  email?: string,
): ImportEntry[] {
  const withEmail = (entry: ImportEntry) => (email ? { ...entry, email } : entry);
  if (numbers.length === 1) return [withEmail({ name, number: numbers[0].number })];
  const seen = new Map<string, number>();
  return numbers.map(({ number, label = 'Other' }) => {
    const count = (seen.get(label) ?? 0) + 1;
    seen.set(label, count);
    const kind = count > 1 ? `${label} ${count}` : label;
    return withEmail({ name: `${name} (${kind})`, number });
  });
}

/** "mobile", "CELL" and "* Mobile" (a primary number in some exports) all read "Mobile". */
export function numberLabel(kinds: readonly string[]): string | undefined {
  for (const kind of kinds) {
    const word = kind
      .replace(/^[\s*]+/, '')
      .replace(/^x-/i, '')
      .trim();
    const lower = word.toLowerCase();
    if (KNOWN_KINDS[lower]) return KNOWN_KINDS[lower];
    if (word && !IGNORED_KINDS.has(lower)) return word.charAt(0).toUpperCase() + word.slice(1);
  }
  return undefined;
}

const KNOWN_KINDS: Record<string, string> = {
  cell: 'Mobile',
  mobile: 'Mobile',
  iphone: 'iPhone',
  home: 'Home',
  work: 'Work',
  fax: 'Fax',
  pager: 'Pager',
  main: 'Main',
  other: 'Other',
  car: 'Car',
};

/** Kinds that say how a number is used rather than which number it is. */
const IGNORED_KINDS = new Set([
  'voice',
  'pref',
  'msg',
  'text',
  'video',
  'bbs',
  'modem',
  'isdn',
  'pcs',
  'internet',
  'x400',
]);

/** What to do with an entry whose number is already in the address book. */
export type DuplicateChoice = 'skip' | 'update';
