// Pure rules of the dial-pad number: what may be typed, how big it is drawn, how keys edit it.

/** Keeps only what a dialled number may hold: digits, "*", "#", "+", white space and "-". */
export function filterDialText(text: string): string {
  return text.replace(/[^0-9*#+\s-]/g, '');
}

const FONT_SIZES: ReadonlyArray<[maxLength: number, size: string]> = [
  [4, '3rem'],
  [7, '2.25rem'],
  [10, '1.875rem'],
  [13, '1.5rem'],
  [16, '1.25rem'],
  [20, '1.125rem'],
];

/** Longer numbers are drawn smaller, so that most of them fit the field. */
export function numberFontSize(length: number): string {
  return FONT_SIZES.find(([max]) => length <= max)?.[1] ?? '1rem';
}

/** From 13 characters on the end of the number is kept in view. */
export function numberAlignment(length: number): 'center' | 'right' {
  return length >= 13 ? 'right' : 'center';
}

export interface Edit {
  text: string;
  caret: number;
}

/** Replaces the selection [start, end) with `key`; the caret lands right after it. */
export function insertAt(text: string, start: number, end: number, key: string): Edit {
  return { text: text.slice(0, start) + key + text.slice(end), caret: start + key.length };
}

/**
 * Backspace: removes the selection, or the character before a bare caret. Null when there is
 * nothing to remove (a bare caret at the start).
 */
export function deleteAt(text: string, start: number, end: number): Edit | null {
  if (start !== end) return { text: text.slice(0, start) + text.slice(end), caret: start };
  if (start === 0) return null;
  return { text: text.slice(0, start - 1) + text.slice(start), caret: start - 1 };
}
