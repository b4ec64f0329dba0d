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

/** The first contact, in list order, whose number matches `number`. */
export function findContactByNumber(
  contacts: readonly Contact[],
  number: string,
): Contact | undefined {
  const wanted = normalizeNumber(number);
  return contacts.find((contact) => normalizeNumber(contact.number) === wanted);
}
