// The number a calling link (tel:, sip:, callto:, as the host took it from the link) puts in the
// Keypad. A link comes from outside, a web page or another program, so its text is brought down to
// what a dialled number may hold: the digits of any script as ASCII digits, "*", "#", "+", "-" and
// plain spaces; everything else goes.

/** Shown when a link leaves nothing to dial; the link's own text is not shown, it is not ours. */
export const LINK_WITHOUT_NUMBER_ALERT = 'The calling link holds no number to call.';

/** White space other than the plain space: tabs, line breaks, the ideographic space and the like. */
const OTHER_WHITE_SPACE = /[^\S ]/gu;
const NOT_KEPT = /[^0-9*#+\- ]/g;
const DECIMAL_DIGIT = /\p{Nd}/u;
const NON_ASCII_DIGIT = /(?![0-9])\p{Nd}/gu;

/**
 * `text` with every decimal digit as its ASCII digit. NFKC takes care of the full-width and
 * mathematical forms; every other script's digits (Arabic-Indic, Bengali, Devanagari, Thai...) are
 * read by their place in their script's run.
 */
export function asciiDigits(text: string): string {
  return text.normalize('NFKC').replace(NON_ASCII_DIGIT, (digit) => String(digitValue(digit)));
}

/**
 * Unicode encodes each script's decimal digits as one run of ten, 0 to 9 in order; where two runs
 * meet, the second follows the first. The value is the distance from the start of the runs, modulo 10.
 */
function digitValue(digit: string): number {
  const code = digit.codePointAt(0)!;
  let start = code;
  while (DECIMAL_DIGIT.test(String.fromCodePoint(start - 1))) start -= 1;
  return (code - start) % 10;
}

/** The link's number for the Keypad; empty when no digit, "*" or "#" is left to dial. */
export function linkNumber(target: unknown): string {
  if (typeof target !== 'string') return '';
  // Other white space goes before NFKC, which would turn some of it into plain spaces.
  const number = asciiDigits(target.replace(OTHER_WHITE_SPACE, ''))
    .replace(NOT_KEPT, '')
    .replace(/ {2,}/g, ' ')
    .trim();
  return /[0-9*#]/.test(number) ? number : '';
}
