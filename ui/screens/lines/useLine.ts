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

/** The contact that has this number and the lamp of its line if watched; an empty id if none. */
export function useLineOfNumber(number: string): {
  contactId: string;
  line: LineState | undefined;
} {
  const contactId = useSipSelector(
    (api) => api.contacts.find((contact) => contact.number === number)?.id ?? '',
  );
  return { contactId, line: useLine(contactId) };
}
