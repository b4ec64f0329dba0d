import { Clock, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { findContactByNumber } from '../engine/numbers';
import { useSipFields } from '../bindings/SipContext';
import type { Contact, HistoryEntry } from '../engine/types';
import { ContactForm, type ContactFields } from './contacts/ContactForm';
import { CardList } from '../widgets/ListCard';
import { ScreenHeader } from '../widgets/ScreenHeader';
import { contactFields, useContactEditor } from './contacts/useContactEditor';
import { suggestedContactName } from './recents/callHistory';
import { HistoryCard } from './recents/HistoryCard';
import { HistoryDetailDialog } from './recents/HistoryDetailDialog';
import './recents/recents.css';

/** The call history, newest first as the engine keeps it, with names taken from the contacts. */
export function RecentsScreen() {
  const { history, clearHistory, makeCall, contacts } = useSipFields(
    'history',
    'clearHistory',
    'makeCall',
    'contacts',
  );
  const editor = useContactEditor();

  const [selected, setSelected] = useState<HistoryEntry | null>(null);

  // Worked out on every render, so a contact added, renamed or deleted renames its calls at once.
  const contactFor = (entry: HistoryEntry) => findContactByNumber(contacts, entry.number);
  const displayName = (entry: HistoryEntry) => contactFor(entry)?.name ?? entry.name;

  const openForm = (contact: Contact | null, values: ContactFields) => {
    setSelected(null);
    editor.openForm(contact, values);
  };

  const removeContact = (contact: Contact) => {
    if (editor.removeContact(contact)) setSelected(null);
  };

  return (
    <div className="screen">
      <ScreenHeader title="Recents" subtitle="Recent call history logs">
        {history.length > 0 && (
          <button type="button" className="text-button is-tertiary" onClick={clearHistory}>
            <Trash2 size={16} />
            Clear History
          </button>
        )}
      </ScreenHeader>
      <CardList
        items={history}
        itemKey={(entry) => entry.id}
        emptyIcon={Clock}
        emptyText="No recent calls"
        renderItem={(entry) => (
          <HistoryCard
            entry={entry}
            displayName={displayName(entry)}
            onOpen={() => setSelected(entry)}
            onCallBack={() => makeCall(entry.number)}
          />
        )}
      />
      {selected && (
        <HistoryDetailDialog
          entry={selected}
          displayName={displayName(selected)}
          contact={contactFor(selected)}
          onCall={() => {
            makeCall(selected.number);
            setSelected(null);
          }}
          onEditContact={(contact) => openForm(contact, contactFields(contact))}
          onDeleteContact={removeContact}
          onAddContact={() =>
            openForm(null, {
              name: suggestedContactName(selected.name),
              number: selected.number,
              email: '',
            })
          }
          onClose={() => setSelected(null)}
        />
      )}
      {editor.formOpen && (
        <ContactForm
          heading={editor.editing ? 'Edit Contact' : 'Save to Contacts'}
          {...editor.formProps}
          namePlaceholder="e.g. John Doe"
          emailPlaceholder="e.g. john.doe@example.com"
          numberReadOnly
          focusName
        />
      )}
    </div>
  );
}
