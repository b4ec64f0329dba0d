import Papa from 'papaparse';
import type { Contact } from '../types';

/** The header of our export; Google Contacts and this phone's own import both read it. */
export const CSV_HEADER = ['Name', 'Phone 1 - Value', 'E-mail 1 - Value'];

/** A number made only of what phone numbers are written with needs no guard against formulas. */
const PLAIN_NUMBER = /^[+\d\s().\-/*#]*$/;

/**
 * A text a spreadsheet would run as a formula ("=HYPERLINK(...)", "@SUM(...)") gets a leading
 * quote, so an address book read from elsewhere cannot run code when the export is opened.
 */
const guarded = (text: string) => (/^[=+\-@\t\r]/.test(text) ? `'${text}` : text);

export function writeContactsCsv(contacts: readonly Contact[]): string {
  const rows = contacts.map(({ name, number, email }) => [
    guarded(name),
    PLAIN_NUMBER.test(number) ? number : guarded(number),
    guarded(email ?? ''),
  ]);
  return Papa.unparse({ fields: CSV_HEADER, data: rows }, { newline: '\r\n' }) + '\r\n';
}
