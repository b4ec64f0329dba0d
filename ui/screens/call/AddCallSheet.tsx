import { UserPlus } from 'lucide-react';
import { useRef, useState } from 'react';
import { useSipFields } from '../../bindings/SipContext';
import { normalizeNumber } from '../../engine/numbers';
import type { Contact, HistoryEntry } from '../../engine/types';
import { filterDialText } from '../dialer/numberText';
import { findSuggestions } from '../dialer/suggestions';
import { CallSheet } from './CallSheet';

const MAX_CONTACTS = 3;

export interface SheetSuggestion {
  key: string;
  name: string;
  number: string;
}

/** Contacts whose name or number holds what was typed, then matching recent calls not among them. */
export function sheetSuggestions(
  typed: string,
  contacts: readonly Contact[],
  history: readonly HistoryEntry[],
): SheetSuggestion[] {
  if (typed.trim() === '') return [];
  const digits = normalizeNumber(typed);
  const lower = typed.toLowerCase();
  const fromContacts = contacts
    .filter(
      (contact) =>
        contact.name.toLowerCase().includes(lower) ||
        (digits !== '' && normalizeNumber(contact.number).includes(digits)),
    )
    .slice(0, MAX_CONTACTS)
    .map((contact) => ({ key: contact.id, name: contact.name, number: contact.number }));
  const listed = new Set(fromContacts.map((found) => found.number));
  const fromRecents = findSuggestions(typed, history, contacts)
    .filter(({ entry }) => !listed.has(entry.number))
    .map(({ entry, displayName }) => ({ key: entry.id, name: displayName, number: entry.number }));
  return [...fromContacts, ...fromRecents];
}

/**
 * The number for a second call or a transfer, typed under the dial pad's rules, with suggestions
 * from Contacts and Recents. Escape closes it.
 */
export function AddCallSheet({
  canTransfer,
  onCall,
  onTransfer,
  onClose,
}: {
  /** The current call is answered and can be passed on. */
  canTransfer: boolean;
  onCall: (number: string) => void;
  onTransfer: (number: string) => void;
  onClose: () => void;
}) {
  const { contacts, history } = useSipFields('contacts', 'history');
  const field = useRef<HTMLInputElement>(null);
  const [number, setNumber] = useState('');
  const suggestions = sheetSuggestions(number, contacts, history);
  const ready = normalizeNumber(number) !== '' || /[*#]/.test(number);
  const run = (action: (number: string) => void) => {
    if (!ready) return;
    action(number);
    onClose();
  };
  return (
    <CallSheet
      title="Add Call"
      titleId="add-call-title"
      icon={UserPlus}
      className="add-call-sheet"
      initialFocus={field}
      onClose={onClose}
      onSubmit={() => run(onCall)}
    >
      <input
        ref={field}
        className="android-input"
        type="tel"
        aria-label="Number"
        placeholder="Number or name"
        autoComplete="off"
        value={number}
        onChange={(event) => setNumber(filterDialText(event.target.value))}
      />
      {suggestions.length > 0 && (
        <ul className="add-call-suggestions" aria-label="Suggestions">
          {suggestions.map((suggestion) => (
            <li key={suggestion.key}>
              <button
                type="button"
                className="add-call-suggestion"
                onClick={() => setNumber(suggestion.number)}
              >
                <span className="add-call-suggestion-name">{suggestion.name}</span>
                <span className="add-call-suggestion-number">{suggestion.number}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="add-call-actions">
        <button type="submit" className="notes-done" disabled={!ready}>
          Call
        </button>
        <button
          type="button"
          className="notes-done add-call-transfer"
          disabled={!ready || !canTransfer}
          onClick={() => run(onTransfer)}
        >
          Transfer
        </button>
      </div>
    </CallSheet>
  );
}
