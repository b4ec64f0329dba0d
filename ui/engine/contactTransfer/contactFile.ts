import { UnusableCsv, readContactsCsv } from './csvReader';
import type { ReadContacts } from './importEntries';
import { readVCards } from './vcardReader';

/** Far more than any address book needs (10,000 cards take about 1 MB), and small enough to read at once. */
export const MAX_IMPORT_BYTES = 20 * 1024 * 1024;

export type ContactFileFormat = 'vcard' | 'csv';

/** A file's contacts, or the one reason it gives none. */
export type ContactFileResult =
  ({ ok: true; format: ContactFileFormat } & ReadContacts) | { ok: false; message: string };

const failed = (message: string): ContactFileResult => ({ ok: false, message });

/**
 * The file's text: UTF-8 (a byte-order mark is dropped) when its bytes are valid UTF-8, UTF-16
 * when it starts with that byte-order mark, else Latin-1 (as Windows writes it, cp1252).
 */
export function decodeContactText(bytes: Uint8Array): string {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return new TextDecoder('utf-16le').decode(bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return new TextDecoder('utf-16be').decode(bytes);
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

/** Control characters other than tab, line feed, form feed and carriage return. */
const isBinaryCode = (code: number) => code < 0x20 && ![0x09, 0x0a, 0x0c, 0x0d].includes(code);

/** An address book is text: control characters in its first 64 KB mean it is something else. */
function looksBinary(text: string): boolean {
  const end = Math.min(text.length, 65536);
  for (let index = 0; index < end; index += 1)
    if (isBinaryCode(text.charCodeAt(index))) return true;
  return false;
}

function formatOf(fileName: string, text: string): ContactFileFormat | undefined {
  const extension = /\.([^.]+)$/.exec(fileName)?.[1]?.toLowerCase();
  if (extension === 'vcf' || extension === 'vcard') return 'vcard';
  if (extension === 'csv') return 'csv';
  if (/^\s*BEGIN:VCARD\s*$/im.test(text.slice(0, 4096))) return 'vcard';
  return undefined;
}

/** Reads a chosen or dropped file: every reason it cannot be imported is said in words. */
export function readContactFile(fileName: string, bytes: Uint8Array): ContactFileResult {
  if (bytes.length === 0) return failed(`"${fileName}" is empty.`);
  if (bytes.length > MAX_IMPORT_BYTES) {
    const size = (bytes.length / 1024 / 1024).toFixed(1);
    return failed(`"${fileName}" is too large (${size} MB); files up to 20 MB can be imported.`);
  }
  const text = decodeContactText(bytes);
  if (looksBinary(text))
    return failed(`"${fileName}" is not a contacts file: it holds binary data.`);
  const format = formatOf(fileName, text);
  if (!format) return failed(`"${fileName}" is neither a vCard (.vcf) nor a CSV (.csv) file.`);
  try {
    const read = format === 'vcard' ? readVCards(text) : readContactsCsv(text);
    if (!read.entries.length && !read.problems.length)
      return failed(`"${fileName}" holds no contacts.`);
    return { ok: true, format, ...read };
  } catch (error) {
    if (error instanceof UnusableCsv)
      return failed(`"${fileName}" cannot be imported. ${error.message}`);
    throw error;
  }
}
