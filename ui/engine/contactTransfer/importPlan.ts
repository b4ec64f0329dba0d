import { normalizeNumber } from '../numbers';
import { sortContacts } from '../contacts';
import type { Contact } from '../types';
import type { DuplicateChoice, ImportEntry, ImportProblem, ReadContacts } from './importEntries';

/** What an import would do, shown before anything is stored. */
export interface ImportPreview {
  /** Entries whose number no contact has yet (the first of several equal numbers in the file). */
  fresh: ImportEntry[];
  /** Entries whose number a contact already has, or an earlier entry of the same file. */
  duplicates: ImportEntry[];
  problems: ImportProblem[];
}

/** Numbers match by their digits; a number without digits (a SIP address) matches only itself. */
const keyOf = (number: string) => normalizeNumber(number) || `text:${number.trim()}`;

export function previewImport(existing: readonly Contact[], read: ReadContacts): ImportPreview {
  const known = new Set(existing.map((contact) => keyOf(contact.number)));
  const preview: ImportPreview = { fresh: [], duplicates: [], problems: read.problems };
  for (const entry of read.entries) {
    const key = keyOf(entry.number);
    if (known.has(key)) preview.duplicates.push(entry);
    else {
      known.add(key);
      preview.fresh.push(entry);
    }
  }
  return preview;
}

function toContact(id: string, entry: ImportEntry): Contact {
  const contact: Contact = { id, name: entry.name.trim(), number: entry.number.trim() };
  const email = entry.email?.trim();
  if (email) contact.email = email;
  return contact;
}

/** A contact given the entry's name, and its e-mail address when the entry has one. */
const updated = (contact: Contact, entry: ImportEntry) =>
  toContact(contact.id, {
    name: entry.name,
    number: contact.number,
    email: entry.email ?? contact.email,
  });

/**
 * The address book after the import, in name order: new numbers added with ids "c-{ms}" counted on
 * from `now`; numbers already there kept as they are ('skip') or given the file's name and
 * e-mail address ('update': the contact keeps its id and number, the last entry for it wins).
 */
export function applyImport(
  existing: readonly Contact[],
  entries: readonly ImportEntry[],
  choice: DuplicateChoice,
  now = Date.now(),
): Contact[] {
  const taken = new Set(existing.map((contact) => contact.id));
  const existingByNumber = new Map<string, Contact>();
  for (const contact of existing) {
    const key = keyOf(contact.number);
    if (!existingByNumber.has(key)) existingByNumber.set(key, contact);
  }
  const updates = new Map<string, Contact>();
  const added: Contact[] = [];
  const addedAt = new Map<string, number>();
  let stamp = now;
  for (const entry of entries) {
    const key = keyOf(entry.number);
    const index = addedAt.get(key);
    const match = existingByNumber.get(key);
    if (index !== undefined) {
      if (choice === 'update') added[index] = updated(added[index], entry);
    } else if (match) {
      if (choice === 'update') updates.set(match.id, updated(match, entry));
    } else {
      while (taken.has(`c-${stamp}`)) stamp += 1;
      taken.add(`c-${stamp}`);
      addedAt.set(key, added.length);
      added.push(toContact(`c-${stamp}`, entry));
    }
  }
  const kept = existing.map((contact) => updates.get(contact.id) ?? contact);
  return sortContacts([...kept, ...added]);
}
