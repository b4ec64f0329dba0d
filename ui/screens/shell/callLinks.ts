import { readText, writeText } from '../../engine/storage';

/** "true" when a calling link places the call at once instead of only filling the Keypad. */
const LINK_CALLS_AT_ONCE_KEY = 'link_calls_at_once';

/** Off unless the user switched it on. */
export function readLinkCallsAtOnce(): boolean {
  return readText(LINK_CALLS_AT_ONCE_KEY) === 'true';
}

export function writeLinkCallsAtOnce(on: boolean): void {
  writeText(LINK_CALLS_AT_ONCE_KEY, on ? 'true' : 'false');
}
