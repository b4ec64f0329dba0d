import type { Contact } from './types';

/** The user's default locale's comparison (the same as `localeCompare`), made once: cheap per call. */
const compareNames = new Intl.Collator().compare;

/** Locale-aware order by name; Array.prototype.sort is stable, so equal names keep their order. */
export function sortContacts(contacts: readonly Contact[]): Contact[] {
  return [...contacts].sort((a, b) => compareNames(a.name, b.name));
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
  return sortContacts([...contacts, contact]);
}

/** Replaces every contact with the given id; an unknown id leaves the list as it is. */
export function updateContact(contacts: readonly Contact[], changed: Contact): Contact[] {
  if (!contacts.some((contact) => contact.id === changed.id)) return [...contacts];
  const rebuilt = buildContact(changed.id, changed.name, changed.number, changed.email);
  return sortContacts(contacts.map((contact) => (contact.id === changed.id ? rebuilt : contact)));
}

export function deleteContact(contacts: readonly Contact[], id: string): Contact[] {
  return contacts.filter((contact) => contact.id !== id);
}
