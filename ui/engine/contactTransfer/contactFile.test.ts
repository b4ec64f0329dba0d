import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { readContactFile, type ContactFileResult } from './contactFile';
import type { ImportEntry, ImportProblem } from './importEntries';

const fixture = (name: string) =>
  new Uint8Array(readFileSync(join(import.meta.dirname, 'fixtures', name)));

function readOk(name: string, bytes: Uint8Array): Extract<ContactFileResult, { ok: true }> {
  const result = readContactFile(name, bytes);
  if (!result.ok) throw new Error(`${name}: ${result.message}`);
  return result;
}

describe('address books as other programs write them', () => {
  const cases: [string, ImportEntry[], ImportProblem[]][] = [
    [
      'phone-3.0.vcf',
      [
        { name: 'Anna Berg (Mobile)', number: '+46 70 123 45 67', email: 'anna.berg@example.com' },
        { name: 'Anna Berg (Home)', number: '08-555 12 34', email: 'anna.berg@example.com' },
        { name: 'Anna Berg (Work)', number: '08-555 98 76', email: 'anna.berg@example.com' },
        { name: 'Björn Åström – Tandläkare Lund', number: '0701112233' },
        { name: 'Cecilia Lindqvist', number: '070-999 88 77' },
      ],
      [
        { where: 'Card 4 (Dag (no number))', reason: 'no phone number' },
        { where: 'Card 5', reason: 'unknown character set "KOI9"' },
      ],
    ],
    [
      'groups-4.0.vcf',
      [
        {
          name: 'Eva Ekström, Acme (Mobile)',
          number: '+46-70-222-33-44',
          email: 'eva@acme.example',
        },
        {
          name: 'Eva Ekström, Acme (Front desk)',
          number: '+46-8-222-33-44',
          email: 'eva@acme.example',
        },
        {
          name: 'Fredrik Holm with a name long enough that the writer folded it onto a second line',
          number: '+46 31 700 10 10',
        },
      ],
      [{ where: 'Card 3', reason: 'the card is not closed (no END:VCARD)' }],
    ],
    [
      'google.csv',
      [
        { name: 'Grace Hopper (Mobile)', number: '+1 555 0100', email: 'grace@navy.example' },
        { name: 'Grace Hopper (Mobile 2)', number: '+1 555 0101', email: 'grace@navy.example' },
        { name: 'Grace Hopper (Work)', number: '+1 555 0199', email: 'grace@navy.example' },
        { name: 'Hedy Lamarr', number: '+1 555 0200' },
      ],
      [
        { where: 'Line 4', reason: 'no name' },
        { where: 'Line 5 (Ivan Sutherland)', reason: 'no phone number' },
      ],
    ],
    [
      'outlook.csv',
      [
        {
          name: 'Jürgen Groß (Business)',
          number: '+49 30 1234567',
          email: 'j.gross@mueller.example',
        },
        {
          name: 'Jürgen Groß (Mobile)',
          number: '+49 170 7654321',
          email: 'j.gross@mueller.example',
        },
        {
          name: 'Jürgen Groß (Business Fax)',
          number: '+49 30 1234568',
          email: 'j.gross@mueller.example',
        },
        { name: 'Dr. Karin Öberg', number: '040-22 33 44' },
      ],
      [],
    ],
    [
      'latin1.csv',
      [
        { name: 'Zoë Côté', number: '+33 1 23 45 67 89', email: 'zoe@example.fr' },
        { name: 'Ångström, Åke', number: '08-123 456' },
      ],
      [],
    ],
  ];

  it.each(cases)(
    '%s gives its contacts, and says which cards or lines it could not read',
    (name, entries, problems) => {
      const result = readOk(name, fixture(name));
      expect(result.entries).toEqual(entries);
      expect(result.problems).toEqual(problems);
    },
  );
});

describe('files that cannot be imported say why', () => {
  const utf8 = (text: string) => new TextEncoder().encode(text);
  const png = Uint8Array.from([
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 0x49, 0x48,
  ]);
  const cases: [string, Uint8Array, RegExp][] = [
    ['photo.vcf', png, /"photo\.vcf" is not a contacts file: it holds binary data\./],
    ['empty.csv', new Uint8Array(0), /"empty\.csv" is empty\./],
    [
      'huge.vcf',
      new Uint8Array(50 * 1024 * 1024).fill(0x41),
      /"huge\.vcf" is too large \(50\.0 MB\); files up to 20 MB/,
    ],
    [
      'numbers.csv',
      utf8('Phone,Mobile Phone\n0701,0702\n'),
      /no name column \(such as "Name" or "First Name"\)/,
    ],
    ['names.csv', utf8('Name,E-mail Address\nAnna,anna@example.com\n'), /no phone number column/],
    [
      'notes.txt',
      utf8('Call Anna on 0701'),
      /is neither a vCard \(\.vcf\) nor a CSV \(\.csv\) file/,
    ],
    ['blank.vcf', utf8('\r\n\r\n'), /"blank\.vcf" holds no contacts\./],
  ];

  it.each(cases)('%s', (name, bytes, message) => {
    const result = readContactFile(name, bytes);
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.message).toMatch(message);
  });
});
