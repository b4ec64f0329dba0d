import { isSortedByName, sortContacts } from '../../engine/contacts';
import { normalizeNumber } from '../../engine/numbers';
import type { Contact } from '../../engine/types';

/**
 * Whether a contact matches the search text: by name (any case), by normalised number (so "+880…"
 * finds "0…"), or by the number as stored containing the text as typed.
 */
export function contactMatchesQuery(contact: Contact, query: string): boolean {
  if (contact.name.toLowerCase().includes(query.toLowerCase())) return true;
  const digits = normalizeNumber(query);
  if (digits && normalizeNumber(contact.number).includes(digits)) return true;
  return contact.number.includes(query);
}

/** The contacts that match, in locale-aware name order whatever order they came in. */
export function filterContacts(contacts: readonly Contact[], query: string): Contact[] {
  // The engine's list is sorted already, and what a filter keeps of it stays sorted.
  if (isSortedByName(contacts)) {
    return query
      ? contacts.filter((contact) => contactMatchesQuery(contact, query))
      : [...contacts];
  }
  return sortContacts(contacts.filter((contact) => contactMatchesQuery(contact, query)));
}
