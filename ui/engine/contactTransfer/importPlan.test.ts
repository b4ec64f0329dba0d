import { describe, expect, it } from 'vitest';
import type { Contact } from '../types';
import { readContactFile } from './contactFile';
import { writeContactsCsv } from './csvWriter';
import { applyImport, previewImport } from './importPlan';
import { writeVCards } from './vcardWriter';

const anna: Contact = {
  id: '1',
  name: 'Anna Berg',
  number: '+880 1711-000000',
  email: 'anna@old.example',
};
const bo: Contact = { id: '2', name: 'Bo Ek', number: '0702' };

describe('planning an import', () => {
  const read = {
    entries: [
      { name: 'Anna B.', number: '01711000000' }, // Anna's number in the national form
      { name: 'Cleo', number: '0703' },
      { name: 'Cleo again', number: '(0703)' }, // the same number twice in the file
      { name: 'Bo Ek (Work)', number: '0702', email: 'bo@new.example' },
    ],
    problems: [{ where: 'Line 9', reason: 'no name' }],
  };

  it('counts new numbers and numbers already known, by the normalised number', () => {
    const preview = previewImport([anna, bo], read);
    expect(preview.fresh.map((entry) => entry.name)).toEqual(['Cleo']);
    expect(preview.duplicates.map((entry) => entry.name)).toEqual([
      'Anna B.',
      'Cleo again',
      'Bo Ek (Work)',
    ]);
    expect(preview.problems).toEqual(read.problems);
  });

  it('skips duplicates: only new numbers are added, with fresh ids, in name order', () => {
    const stored = applyImport([anna, { ...bo, id: 'c-1000' }], read.entries, 'skip', 1000);
    expect(stored).toEqual([
      anna,
      { ...bo, id: 'c-1000' },
      { id: 'c-1001', name: 'Cleo', number: '0703' },
    ]);
  });

  it('updates duplicates: name and e-mail from the file, id and number kept, last entry wins', () => {
    const stored = applyImport([anna, bo], read.entries, 'update', 1000);
    expect(stored).toEqual([
      { id: '1', name: 'Anna B.', number: '+880 1711-000000', email: 'anna@old.example' },
      { id: '2', name: 'Bo Ek (Work)', number: '0702', email: 'bo@new.example' },
      { id: 'c-1000', name: 'Cleo again', number: '0703' },
    ]);
  });
});

describe('export, then import into an empty phone', () => {
  const contacts: Contact[] = [
    {
      id: 'c-1',
      name: 'Åsa Öberg, Sales; "EMEA" \\ North',
      number: '+46 (0)8-123 45#2',
      email: 'asa@example.se',
    },
    { id: 'c-2', name: '=HYPERLINK("http://evil.example","click")', number: '@SUM(1)' },
    { id: 'c-3', name: 'মাহমুদ হাসান '.repeat(6).trim(), number: '+880 1711-222333' },
    { id: 'c-4', name: 'Line\nbreak', number: 'sip:desk@pbx.example' },
    { id: 'c-5', name: '-5 Minus', number: '-1234' },
  ];
  const formats = [
    ['contacts.vcf', writeVCards],
    ['contacts.csv', writeContactsCsv],
  ] as const;

  it.each(formats)('%s gives the same contacts', (fileName, write) => {
    const result = readContactFile(fileName, new TextEncoder().encode(write(contacts)));
    if (!result.ok) throw new Error(result.message);
    expect(result.problems).toEqual([]);
    const imported = applyImport([], result.entries, 'skip', 5000);
    const withoutIds = (list: Contact[]) => list.map(({ id: _id, ...rest }) => rest);
    expect(withoutIds(imported)).toEqual(withoutIds(applyImport([], contacts, 'skip')));
  });

  it('keeps vCard lines within 75 octets and spreadsheet formulas inert', () => {
    const vcard = writeVCards(contacts);
    expect(vcard.split('\r\n').every((line) => new TextEncoder().encode(line).length <= 75)).toBe(
      true,
    );
    const csv = writeContactsCsv(contacts);
    expect(csv).toContain(`"'=HYPERLINK(""http://evil.example"",""click"")",'@SUM(1)`);
    expect(csv).toContain("'-5 Minus,-1234");
  });
});
