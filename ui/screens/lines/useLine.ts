import { usePresence } from '../../bindings/PresenceContext';
import type { LineState } from '../../engine/presenceStore';
import { useSipSelector } from '../../bindings/SipContext';

const UNKNOWN: LineState = { status: 'unknown', ringing: null };

/** The lamp of a contact whose line is watched; undefined when it is not watched. */
export function useLine(contactId: string): LineState | undefined {
  return usePresence((presence) =>
    presence.watchedLines.includes(contactId) ? (presence.lines[contactId] ?? UNKNOWN) : undefined,
  );
}

/** The lamp of the watched contact that has this number, if there is one. */
export function useLineOfNumber(number: string): LineState | undefined {
  const contactId = useSipSelector(
    (api) => api.contacts.find((contact) => contact.number === number)?.id ?? '',
  );
  return useLine(contactId);
}
