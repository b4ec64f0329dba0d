import type { Contact } from '../types';

/** Backslash, comma, semicolon and line breaks escaped as RFC 6350 3.4 asks of text values. */
const escapeText = (text: string) =>
  text.replace(/[\\,;]/g, (char) => `\\${char}`).replace(/\r\n|\r|\n/g, '\\n');

const encoder = new TextEncoder();

/**
 * A content line folded so that no line is longer than 75 octets (RFC 6350 3.2), breaking only
 * between characters so that no UTF-8 sequence is split.
 */
function foldLine(line: string): string {
  if (encoder.encode(line).length <= 75) return line;
  const parts: string[] = [];
  let part = '';
  let octets = 0;
  for (const char of line) {
    const size = encoder.encode(char).length;
    // Continuation lines begin with a space, which counts towards their 75.
    const limit = parts.length ? 74 : 75;
    if (octets + size > limit) {
      parts.push(part);
      part = '';
      octets = 0;
    }
    part += char;
    octets += size;
  }
  parts.push(part);
  return parts.join('\r\n ');
}

/** One vCard 4.0 card per contact; the number is kept as text exactly as the user entered it. */
export function writeVCards(contacts: readonly Contact[]): string {
  const lines: string[] = [];
  for (const contact of contacts) {
    lines.push('BEGIN:VCARD', 'VERSION:4.0', `FN:${escapeText(contact.name)}`);
    lines.push(`TEL;VALUE=text:${escapeText(contact.number)}`);
    if (contact.email) lines.push(`EMAIL:${escapeText(contact.email)}`);
    lines.push('END:VCARD');
  }
  return lines.map(foldLine).join('\r\n') + (lines.length ? '\r\n' : '');
}
