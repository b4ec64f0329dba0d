import { filterDialText } from '../dialer/numberText';

/**
 * The number a link's target (as the host took it from a tel:, sip: or callto: link) puts in the
 * Keypad, cleaned as the number field cleans typed text; empty when nothing dialable is left.
 */
export function linkNumber(target: unknown): string {
  if (typeof target !== 'string') return '';
  const number = filterDialText(target);
  return number.trim() === '' ? '' : number;
}
