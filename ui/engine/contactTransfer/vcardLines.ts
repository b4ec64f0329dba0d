// The content lines of a vCard file (RFC 6350 section 3.3, and the older 2.1 and 3.0 forms that
// phones still export): unfolded, split into group, name, parameters and value.

export interface ContentLine {
  /** The group before the dot ("item1" of "item1.TEL"), lower case; empty when none. */
  group: string;
  /** The property name, upper case ("TEL"). */
  name: string;
  /** Parameter values by upper-case name; bare 2.1 parameters ("TEL;CELL") count as TYPE. */
  params: ReadonlyMap<string, string[]>;
  /** The value as written, still escaped or encoded. */
  value: string;
}

const QUOTED_PRINTABLE = /;\s*(ENCODING=)?QUOTED-PRINTABLE\s*[;:]/i;
const SPACE = 0x20;
const TAB = 0x09;
/** The parameters of the many lines that have none; never changed. */
const NO_PARAMS: ReadonlyMap<string, string[]> = new Map();

/**
 * Joins folded lines: a line that starts with a space or tab continues the one before (RFC 6350
 * 3.2), and a quoted-printable value that ends in "=" goes on at the next line (vCard 2.1).
 */
export function unfoldLines(text: string): string[] {
  const lines: string[] = [];
  // One native split over the whole text: far quicker than splitting at a pattern.
  const newlines = text.includes('\r')
    ? text.replaceAll('\r\n', '\n').replaceAll('\r', '\n')
    : text;
  for (const physical of newlines.split('\n')) {
    const last = lines.length - 1;
    const first = physical.charCodeAt(0);
    if (last >= 0 && (first === SPACE || first === TAB)) {
      lines[last] += physical.slice(1);
    } else if (last >= 0 && lines[last].endsWith('=') && QUOTED_PRINTABLE.test(lines[last])) {
      lines[last] = lines[last].slice(0, -1) + physical;
    } else {
      lines.push(physical);
    }
  }
  return lines;
}

/** Splits at every `separator` that is not inside double quotes. */
function splitOutsideQuotes(text: string, separator: string): string[] {
  if (!text.includes('"')) return text.split(separator);
  const parts: string[] = [];
  let quoted = false;
  let start = 0;
  for (let index = 0; index < text.length; index += 1) {
    const char = text[index];
    if (char === '"') quoted = !quoted;
    else if (char === separator && !quoted) {
      parts.push(text.slice(start, index));
      start = index + 1;
    }
  }
  parts.push(text.slice(start));
  return parts;
}

/** The index of the first colon outside double quotes, or -1. */
function valueStart(line: string): number {
  const colon = line.indexOf(':');
  const quote = line.indexOf('"');
  if (quote < 0 || quote > colon) return colon;
  let quoted = false;
  for (let index = 0; index < line.length; index += 1) {
    const char = line[index];
    if (char === '"') quoted = !quoted;
    else if (char === ':' && !quoted) return index;
  }
  return -1;
}

const unquote = (text: string) => text.trim().replace(/^"(.*)"$/, '$1');

/** The parameters after a property's name, by upper-case name. */
function readParams(rawParams: readonly string[]): ReadonlyMap<string, string[]> {
  if (!rawParams.length) return NO_PARAMS;
  const params = new Map<string, string[]>();
  for (const raw of rawParams) {
    const equals = raw.indexOf('=');
    const key = equals < 0 ? 'TYPE' : raw.slice(0, equals).trim().toUpperCase();
    const values = equals < 0 ? [raw] : splitOutsideQuotes(raw.slice(equals + 1), ',');
    params.set(key, [
      ...(params.get(key) ?? []),
      ...values.flatMap((value) => unquote(value).split(',')),
    ]);
  }
  return params;
}

/** One content line, or undefined when it has no name and value. */
export function parseContentLine(line: string): ContentLine | undefined {
  const colon = valueStart(line);
  if (colon <= 0) return undefined;
  const head = line.slice(0, colon);
  const [qualifiedName, ...rawParams] = head.includes(';') ? splitOutsideQuotes(head, ';') : [head];
  const dot = qualifiedName.lastIndexOf('.');
  return {
    group: dot < 0 ? '' : qualifiedName.slice(0, dot).trim().toLowerCase(),
    name: qualifiedName
      .slice(dot + 1)
      .trim()
      .toUpperCase(),
    params: readParams(rawParams),
    value: line.slice(colon + 1),
  };
}
