import type { Contact } from './types';

/**
 * The one rule by which numbers are matched: digits only, and the international 880 prefix turned
 * into the national form with its leading 0.
 */
export function normalizeNumber(text: string | null | undefined): string {
  if (!text) return '';
  const digits = text.replace(/\D/g, '');
  return digits.startsWith('880') ? digits.slice(2) : digits;
}

/** Each contact list's first contact per normalized number; lists are never changed in place. */
const numberIndexes = new WeakMap<readonly Contact[], Map<string, Contact>>();
/**
 * Each contact's normalized number. A changed list keeps its unchanged contacts, so the index of
 * the next list (after an added or edited contact) normalizes only the new ones.
 */
const normalizedNumbers = new WeakMap<Contact, string>();

function contactKey(contact: Contact): string {
  let key = normalizedNumbers.get(contact);
  if (key === undefined) {
    key = normalizeNumber(contact.number);
    normalizedNumbers.set(contact, key);
  }
  return key;
}

function numberIndex(contacts: readonly Contact[]): Map<string, Contact> {
  let index = numberIndexes.get(contacts);
  if (!index) {
    index = new Map();
    for (const contact of contacts) {
      const key = contactKey(contact);
      if (!index.has(key)) index.set(key, contact);
    }
    numberIndexes.set(contacts, index);
  }
  return index;
}

/**
 * The first contact, in list order, whose number matches `number`. The list's index is built at
 * the first lookup and kept while the list lives, so naming a whole history costs one pass.
 */
export function findContactByNumber(
  contacts: readonly Contact[],
  number: string,
): Contact | undefined {
  return numberIndex(contacts).get(normalizeNumber(number));
}
