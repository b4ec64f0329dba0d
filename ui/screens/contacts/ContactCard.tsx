import { Phone } from 'lucide-react';
import type { Contact } from '../../engine/types';
import { Avatar } from './Avatar';
import { openableCard } from './openableCard';

/** One address-book row: a click opens the contact, the round button calls it straight away. */
export function ContactCard({
  contact,
  dark,
  onOpen,
  onCall,
}: {
  contact: Contact;
  dark: boolean;
  onOpen: () => void;
  onCall: () => void;
}) {
  return (
    <li className="list-card" {...openableCard(onOpen)}>
      <Avatar name={contact.name} size={40} dark={dark} />
      <div className="list-card-body">
        <p className="list-card-title">{contact.name}</p>
        <p className="list-card-meta">
          <span>{contact.number}</span>
          {contact.email && (
            <>
              <span className="meta-separator">•</span>
              <span>{contact.email}</span>
            </>
          )}
        </p>
      </div>
      <button
        type="button"
        className="round-icon-button is-call"
        aria-label={`Call ${contact.name}`}
        onClick={(event) => {
          event.stopPropagation();
          onCall();
        }}
      >
        <Phone size={18} fill="currentColor" />
      </button>
    </li>
  );
}
