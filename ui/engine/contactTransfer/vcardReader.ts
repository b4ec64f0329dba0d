import {
  entriesForPerson,
  numberLabel,
  type ImportProblem,
  type LabelledNumber,
  type ReadContacts,
} from './importEntries';
import { parseContentLine, unfoldLines, type ContentLine } from './vcardLines';

/** A card's value could not be decoded; the card is reported, the others are read on. */
class UnreadableValue extends Error {}

/** The bytes of a quoted-printable value ("=C3=A9" for "é") in the card's character set. */
function decodeQuotedPrintable(value: string, charset: string): string {
  const bytes: number[] = [];
  for (let index = 0; index < value.length; index += 1) {
    const hex = value.slice(index + 1, index + 3);
    if (value[index] === '=' && /^[0-9A-Fa-f]{2}$/.test(hex)) {
      bytes.push(parseInt(hex, 16));
      index += 2;
    } else {
      bytes.push(value.charCodeAt(index) & 0xff);
    }
  }
  try {
    return new TextDecoder(charset).decode(new Uint8Array(bytes));
  } catch {
    throw new UnreadableValue(`unknown character set "${charset}"`);
  }
}

/** "\n", "\," and "\;" back to what they stand for (RFC 6350 3.4). */
const unescapeText = (text: string) =>
  text.replace(/\\([\\,;nN])/g, (_, char: string) => (char.toLowerCase() === 'n' ? '\n' : char));

/** A value's components, split at unescaped semicolons and unescaped. */
function components(line: ContentLine): string[] {
  const param = (name: string) => line.params.get(name)?.[0];
  const raw = /^quoted-printable$/i.test(param('ENCODING') ?? '')
    ? decodeQuotedPrintable(line.value, param('CHARSET') ?? 'utf-8')
    : line.value;
  // Most values hold no escapes at all.
  if (!raw.includes('\\')) return raw.split(';').map((part) => part.trim());
  return raw.split(/(?<!\\);/).map((part) => unescapeText(part).trim());
}

const text = (line: ContentLine) => components(line).join(';');

/** FN; else the parts of N in reading order; else the organisation. */
function cardName(lines: ContentLine[]): string {
  const property = (name: string) => lines.find((line) => line.name === name);
  const formatted = property('FN');
  const formattedName = formatted && text(formatted);
  if (formattedName) return formattedName;
  const structured = property('N');
  if (structured) {
    const [family, given, additional, prefix, suffix] = components(structured);
    const name = [prefix, given, additional, family, suffix].filter(Boolean).join(' ');
    if (name) return name;
  }
  const organisation = property('ORG');
  return organisation ? components(organisation)[0] : '';
}

/** Apple's "_$!<Mobile>!$_" labels read as the word inside. */
const appleLabel = (label: string) => label.replace(/^_\$!<(.*)>!\$_$/, '$1');

function cardNumbers(lines: ContentLine[]): LabelledNumber[] {
  const groupLabels = new Map<string, string>();
  for (const line of lines) {
    if (line.group && line.name === 'X-ABLABEL')
      groupLabels.set(line.group, appleLabel(text(line)));
  }
  return lines
    .filter((line) => line.name === 'TEL')
    .map((line) => {
      const number = text(line).replace(/^tel:/i, '');
      const label = numberLabel([
        groupLabels.get(line.group) ?? '',
        ...(line.params.get('TYPE') ?? []),
      ]);
      return label ? { number, label } : { number };
    })
    .filter(({ number }) => number !== '');
}

/** One card's contacts, or why it gives none. */
function readCard(lines: ContentLine[], where: string): ReadContacts {
  try {
    const name = cardName(lines);
    const numbers = cardNumbers(lines);
    const email = lines.find((line) => line.name === 'EMAIL');
    const fail = (reason: string) => ({
      entries: [],
      problems: [{ where: name ? `${where} (${name})` : where, reason }],
    });
    if (!name && !numbers.length) return fail('no name and no phone number');
    if (!name) return fail('no name');
    if (!numbers.length) return fail('no phone number');
    return { entries: entriesForPerson(name, numbers, email && text(email)), problems: [] };
  } catch (error) {
    if (!(error instanceof UnreadableValue)) throw error;
    return { entries: [], problems: [{ where, reason: error.message }] };
  }
}

/**
 * The contacts of every card in a vCard 2.1, 3.0 or 4.0 file, in file order. Lines outside a card
 * are left alone; a card that is never closed is reported.
 */
export function readVCards(fileText: string): ReadContacts {
  const result: ReadContacts = { entries: [], problems: [] };
  let card: ContentLine[] | undefined;
  let cardCount = 0;
  let depth = 0;
  const closeCard = (problem?: ImportProblem) => {
    if (problem) result.problems.push(problem);
    else if (card) {
      const read = readCard(card, `Card ${cardCount}`);
      result.entries.push(...read.entries);
      result.problems.push(...read.problems);
    }
    card = undefined;
  };
  for (const raw of unfoldLines(fileText)) {
    const line = parseContentLine(raw);
    if (!line) continue;
    const isCardMark =
      (line.name === 'BEGIN' || line.name === 'END') && line.value.trim().toUpperCase() === 'VCARD';
    if (line.name === 'BEGIN' && isCardMark) {
      // A card inside a card (a 2.1 AGENT) belongs to the outer one and is not read.
      depth += 1;
      if (depth > 1) continue;
      cardCount += 1;
      card = [];
    } else if (line.name === 'END' && isCardMark && depth > 0) {
      depth -= 1;
      if (depth === 0) closeCard();
    } else if (card && depth === 1) {
      card.push(line);
    }
  }
  if (card)
    closeCard({ where: `Card ${cardCount}`, reason: 'the card is not closed (no END:VCARD)' });
  return result;
}
