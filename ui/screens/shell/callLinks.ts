import { readText, writeText } from '../../engine/storage';
import { filterDialText } from '../dialer/numberText';

/** "true" when a calling link places the call at once instead of only filling the Keypad. */
const LINK_CALLS_AT_ONCE_KEY = 'link_calls_at_once';

/** Off unless the user switched it on. */
export function readLinkCallsAtOnce(): boolean {
  return readText(LINK_CALLS_AT_ONCE_KEY) === 'true';
}

export function writeLinkCallsAtOnce(on: boolean): void {
  writeText(LINK_CALLS_AT_ONCE_KEY, on ? 'true' : 'false');
}

/**
 * The number a link's target (as the host took it from a tel:, sip: or callto: link) puts in the
 * Keypad, cleaned as the number field cleans typed text; empty when nothing dialable is left.
 */
export function linkNumber(target: unknown): string {
  if (typeof target !== 'string') return '';
  const number = filterDialText(target);
  return number.trim() === '' ? '' : number;
}
