import Papa from 'papaparse';
import {
  entriesForPerson,
  numberLabel,
  type LabelledNumber,
  type ReadContacts,
} from './importEntries';

/** Thrown when the file's header row has no column this reader can take contacts from. */
export class UnusableCsv extends Error {}

/** Where a row's name, e-mail address and numbers are, by column index. */
interface Columns {
  name: number[];
  email?: number;
  /** A number column and where its kind comes from: a fixed word or another column. */
  numbers: { value: number; label?: string; labelColumn?: number }[];
}

const FULL_NAME = ['name', 'display name', 'full name', 'contact name'];
const NAME_PARTS = [
  ['prefix', 'name prefix', 'title'],
  ['first name', 'given name'],
  ['middle name', 'additional name'],
  ['last name', 'family name', 'surname'],
  ['suffix', 'name suffix'],
];
const ORGANISATION = ['company', 'organization 1 - name', 'organization name', 'organisation'];
const EMAIL = ['e-mail address', 'e-mail 1 - value', 'email', 'email address', 'e-mail'];
const PLAIN_NUMBER = ['phone', 'phone number', 'telephone', 'number'];

/** Finds the columns by their header names, as Google, Outlook and most address books write them. */
function findColumns(header: string[]): Columns {
  const names = header.map((cell) => cell.trim().toLowerCase());
  const find = (choices: string[]) => names.findIndex((cell) => choices.includes(cell));
  const full = find(FULL_NAME);
  const parts = NAME_PARTS.map(find).filter((index) => index >= 0);
  const organisation = find(ORGANISATION);
  const name = full >= 0 ? [full] : parts.length ? parts : organisation >= 0 ? [organisation] : [];
  const email = find(EMAIL);
  const numbers: Columns['numbers'] = [];
  names.forEach((cell, index) => {
    const numbered = /^phone (\d+) - value$/.exec(cell);
    if (numbered) {
      const labelColumn = names.findIndex((other) =>
        new RegExp(`^phone ${numbered[1]} - (label|type)$`).test(other),
      );
      numbers.push(labelColumn >= 0 ? { value: index, labelColumn } : { value: index });
    } else if (PLAIN_NUMBER.includes(cell)) {
      numbers.push({ value: index });
    } else if (/^[a-z ]+ (phone|fax|pager)( \d+)?$/.test(cell) || cell === 'pager') {
      // Outlook: "Mobile Phone", "Business Phone 2", "Home Fax".
      numbers.push({ value: index, label: header[index].trim().replace(/ Phone( \d+)?$/i, '') });
    }
  });
  return email >= 0 ? { name, email, numbers } : { name, numbers };
}

/** Undoes the quote that our export puts before a value a spreadsheet would take for a formula. */
const cell = (row: string[], index: number | undefined) =>
  index === undefined ? '' : (row[index] ?? '').trim().replace(/^'(?=[=+\-@\t\r])/, '');

/** Google writes several numbers of one kind into one cell, separated by " ::: ". */
function rowNumbers(row: string[], columns: Columns): LabelledNumber[] {
  return columns.numbers.flatMap(({ value, label, labelColumn }) => {
    const kind = numberLabel([labelColumn === undefined ? (label ?? '') : cell(row, labelColumn)]);
    return cell(row, value)
      .split(':::')
      .map((number) => number.trim())
      .filter(Boolean)
      .map((number) => (kind ? { number, label: kind } : { number }));
  });
}

/**
 * The contacts of a CSV address book, comma or semicolon separated, with a header row. Throws
 * `UnusableCsv` when the header names no name or no number column.
 */
export function readContactsCsv(text: string): ReadContacts {
  const parsed = Papa.parse<string[]>(text, {
    delimitersToGuess: [',', ';', '\t'],
    skipEmptyLines: 'greedy',
  });
  const [header = [], ...rows] = parsed.data;
  const columns = findColumns(header);
  if (!columns.name.length)
    throw new UnusableCsv('The file has no name column (such as "Name" or "First Name").');
  if (!columns.numbers.length) {
    throw new UnusableCsv(
      'The file has no phone number column (such as "Phone 1 - Value" or "Mobile Phone").',
    );
  }
  const result: ReadContacts = { entries: [], problems: [] };
  const lineOf = new Map(parsed.errors.map((error) => [error.row, error.message]));
  rows.forEach((row, index) => {
    // Line numbers count the header as line 1; a quoted line break makes them approximate.
    const where = `Line ${index + 2}`;
    const broken = lineOf.get(index + 1);
    const name = columns.name
      .map((column) => cell(row, column))
      .filter(Boolean)
      .join(' ');
    const numbers = rowNumbers(row, columns);
    const reason = broken ?? (!name ? 'no name' : !numbers.length ? 'no phone number' : undefined);
    if (reason) result.problems.push({ where: name ? `${where} (${name})` : where, reason });
    else
      result.entries.push(
        ...entriesForPerson(name, numbers, cell(row, columns.email) || undefined),
      );
  });
  return result;
}
