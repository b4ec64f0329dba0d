import { Building2, LoaderCircle, Phone, UserPlus } from 'lucide-react';
import { useSipFields } from '../../bindings/SipContext';
import type { DirectoryPerson } from '../../engine/directoryAnswers';
import { findContactByNumber } from '../../engine/numbers';
import { Avatar } from '../../widgets/Avatar';
import { useDirectorySearch } from './useDirectorySearch';
import './directory.css';

/** People shown under the local contacts; more would bury them. */
const SHOWN_PEOPLE = 25;

/**
 * The company directory's people matching the Contacts search, below the local results: a quiet
 * spinner while it searches, a quiet note when it cannot, nothing at all without a directory.
 */
export function DirectorySection({ query, dark }: { query: string; dark: boolean }) {
  const { status, people, truncated, note } = useDirectorySearch(query, SHOWN_PEOPLE);
  if (status === 'off') return null;
  return (
    <section
      className="directory-section"
      aria-labelledby="directory-heading"
      aria-busy={status === 'searching'}
    >
      <h2 id="directory-heading" className="directory-heading">
        <Building2 size={14} aria-hidden="true" />
        Directory
        {status === 'searching' && (
          <LoaderCircle
            size={14}
            className="animate-spin"
            role="status"
            aria-label="Searching the directory"
          />
        )}
      </h2>
      {status === 'failed' && <p className="directory-note">{note}</p>}
      {status === 'found' && people.length === 0 && (
        <p className="directory-note">No one in the directory matches.</p>
      )}
      {people.length > 0 && (
        <ul className="card-list">
          {people.map((person, index) => (
            <li key={`${index}-${person.name}`}>
              <DirectoryPersonRow person={person} dark={dark} />
            </li>
          ))}
        </ul>
      )}
      {truncated && <p className="directory-note">More people match; type more of the name.</p>}
    </section>
  );
}

function DirectoryPersonRow({ person, dark }: { person: DirectoryPerson; dark: boolean }) {
  const { contacts, makeCall, addContact } = useSipFields('contacts', 'makeCall', 'addContact');
  const [main] = person.numbers;
  const saved = person.numbers.some(({ number }) => findContactByNumber(contacts, number));
  const about = [person.title, person.department].filter(Boolean).join(', ');
  return (
    <div className="directory-person">
      <Avatar name={person.name} size={40} dark={dark} />
      <span className="directory-person-body">
        <span className="directory-person-name">{person.name}</span>
        <span className="directory-person-meta">
          {person.numbers.map(({ number, kind }) => `${number} (${kind})`).join(' • ')}
          {about && ` • ${about}`}
        </span>
      </span>
      <button
        type="button"
        className="round-icon-button"
        aria-label={saved ? `${person.name} is in Contacts` : `Save ${person.name} to Contacts`}
        title={saved ? 'In Contacts' : 'Save to Contacts'}
        disabled={saved}
        onClick={() => addContact(person.name, main.number, person.email)}
      >
        <UserPlus size={18} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="round-icon-button is-call"
        aria-label={`Call ${person.name}`}
        title={`Call ${main.number}`}
        onClick={() => makeCall(main.number)}
      >
        <Phone size={18} fill="currentColor" aria-hidden="true" />
      </button>
    </div>
  );
}
