import type { Contact } from './types';

/** The user's default locale's comparison (the same as `localeCompare`), made once: cheap per call. */
const compareNames = new Intl.Collator().compare;

/** Lists this module put in name order; lists are never changed in place, so they stay sorted. */
const sortedLists = new WeakSet<readonly Contact[]>();

const markSorted = (contacts: Contact[]) => (sortedLists.add(contacts), contacts);

/** Whether the list is known to be in name order already (made by this module). */
export const isSortedByName = (contacts: readonly Contact[]) => sortedLists.has(contacts);

/** Locale-aware order by name; Array.prototype.sort is stable, so equal names keep their order. */
export function sortContacts(contacts: readonly Contact[]): Contact[] {
  return markSorted([...contacts].sort((a, b) => compareNames(a.name, b.name)));
}

/** A sorted list with `contact` placed after every contact whose name does not sort after it. */
function insertSorted(contacts: readonly Contact[], contact: Contact): Contact[] {
  let low = 0;
  let high = contacts.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (compareNames(contacts[middle].name, contact.name) <= 0) low = middle + 1;
    else high = middle;
  }
  return markSorted([...contacts.slice(0, low), contact, ...contacts.slice(low)]);
}

function buildContact(id: string, name: string, number: string, email?: string): Contact {
  const contact: Contact = { id, name: name.trim(), number: number.trim() };
  const trimmedEmail = email?.trim();
  if (trimmedEmail) contact.email = trimmedEmail;
  return contact;
}

/** "c-{milliseconds}", moved on by a millisecond when two contacts are added within the same one. */
function newContactId(contacts: readonly Contact[], now: number): string {
  const taken = new Set(contacts.map((contact) => contact.id));
  let stamp = now;
  while (taken.has(`c-${stamp}`)) stamp += 1;
  return `c-${stamp}`;
}

export function addContact(
  contacts: readonly Contact[],
  name: string,
  number: string,
  email?: string,
  now = Date.now(),
): Contact[] {
  const contact = buildContact(newContactId(contacts, now), name, number, email);
  // Appended and sorted stably, the new contact lands after its equals: the same as this insert.
  return isSortedByName(contacts)
    ? insertSorted(contacts, contact)
    : sortContacts([...contacts, contact]);
}

/** Replaces every contact with the given id; an unknown id leaves the list as it is. */
export function updateContact(contacts: readonly Contact[], changed: Contact): Contact[] {
  if (!contacts.some((contact) => contact.id === changed.id)) return [...contacts];
  const rebuilt = buildContact(changed.id, changed.name, changed.number, changed.email);
  return sortContacts(contacts.map((contact) => (contact.id === changed.id ? rebuilt : contact)));
}

export function deleteContact(contacts: readonly Contact[], id: string): Contact[] {
  const kept = contacts.filter((contact) => contact.id !== id);
  return isSortedByName(contacts) ? markSorted(kept) : kept;
}
