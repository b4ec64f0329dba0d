import { findContactByNumber } from './numbers';
import type { PhoneState, PhoneStore } from './store';

/** A caller as the desktop's notices name them: the contact's name (or none) and the number. */
export interface NoticeCaller {
  name: string;
  number: string;
}

/** The ringing or last caller: a contact's name, never the placeholder of an unknown caller. */
export function noticeCallerOf(state: PhoneState): NoticeCaller {
  const contact = findContactByNumber(state.contacts, state.callerNumber);
  return { name: contact?.name ?? '', number: state.callerNumber };
}

export interface IncomingCallNoticeDependencies {
  store: PhoneStore;
  /** Whether the user sees the phone now: its window shown and focused. */
  inSight(): boolean;
  show(caller: NoticeCaller): void;
  withdraw(): void;
}

/**
 * Raises the desktop's notice for a call that starts ringing out of the user's sight, and
 * withdraws it once the call stops ringing (answered, declined, given up). Returns the stop
 * function.
 */
export function watchIncomingCalls(deps: IncomingCallNoticeDependencies): () => void {
  let shown = false;
  return deps.store.subscribe((state, previous) => {
    const ringing = state.callState === 'Incoming';
    if (ringing && previous.callState !== 'Incoming' && !deps.inSight()) {
      shown = true;
      deps.show(noticeCallerOf(state));
    } else if (!ringing && shown) {
      shown = false;
      deps.withdraw();
    }
  });
}
