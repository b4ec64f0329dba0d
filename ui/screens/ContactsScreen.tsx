import { Plus, Search, User } from 'lucide-react';
import { useState } from 'react';
import { useSip } from '../engine/SipContext';
import type { Contact } from '../engine/types';
import { useTheme } from '../theme/ThemeProvider';
import { ContactCard } from './contacts/ContactCard';
import { ContactDetailDialog, confirmContactDelete } from './contacts/ContactDetailDialog';
import {
  ContactForm,
  EMPTY_CONTACT_FIELDS,
  optionalEmail,
  type ContactFields,
} from './contacts/ContactForm';
import { filterContacts } from './contacts/contactSearch';
import { ScreenHeader } from './contacts/ScreenHeader';
import './contacts/contacts.css';

/** The address book: search, call with one click, view, add, edit and delete contacts. */
export function ContactsScreen() {
  const { contacts, makeCall, addContact, updateContact, deleteContact } = useSip();
  const dark = useTheme().resolvedTheme === 'dark';

  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState<Contact | null>(null);
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Contact | null>(null);
  const [fields, setFields] = useState<ContactFields>(EMPTY_CONTACT_FIELDS);

  const visible = filterContacts(contacts, query);

  const openNewContact = () => {
    setFields(EMPTY_CONTACT_FIELDS);
    setEditing(null);
    setFormOpen(true);
  };

  const openEdit = (contact: Contact) => {
    setSelected(null);
    setEditing(contact);
    setFields({ name: contact.name, number: contact.number, email: contact.email ?? '' });
    setFormOpen(true);
  };

  const closeForm = () => {
    setFormOpen(false);
    setEditing(null);
  };

  const save = () => {
    if (editing) {
      updateContact({
        id: editing.id,
        name: fields.name,
        number: fields.number,
        email: optionalEmail(fields),
      });
    } else {
      addContact(fields.name, fields.number, optionalEmail(fields));
    }
    setFields(EMPTY_CONTACT_FIELDS);
    closeForm();
  };

  const remove = (contact: Contact) => {
    if (!confirmContactDelete(contact)) return;
    deleteContact(contact.id);
    setSelected(null);
  };

  return (
    <div className="screen">
      <ScreenHeader title="Contacts" subtitle="VoIP extensions directory">
        <button
          type="button"
          className="round-icon-button"
          aria-label="Add contact"
          onClick={openNewContact}
        >
          <Plus size={20} />
        </button>
      </ScreenHeader>
      <div className="contacts-search">
        <Search size={18} className="contacts-search-icon" aria-hidden="true" />
        <input
          className="android-input"
          type="text"
          aria-label="Filter contacts"
          placeholder="Filter directory contacts..."
          value={query}
          onChange={(event) => setQuery(event.target.value)}
        />
      </div>
      <div className="screen-scroll">
        {visible.length ? (
          <ul className="card-list">
            {visible.map((contact) => (
              <ContactCard
                key={contact.id}
                contact={contact}
                dark={dark}
                onOpen={() => setSelected(contact)}
                onCall={() => makeCall(contact.number)}
              />
            ))}
          </ul>
        ) : (
          <div className="list-empty">
            <User size={36} />
            No contacts found
          </div>
        )}
      </div>
      {selected && (
        <ContactDetailDialog
          contact={selected}
          dark={dark}
          onCall={() => {
            makeCall(selected.number);
            setSelected(null);
          }}
          onEdit={() => openEdit(selected)}
          onDelete={() => remove(selected)}
          onClose={() => setSelected(null)}
        />
      )}
      {formOpen && (
        <ContactForm
          heading={editing ? 'Edit Contact' : 'New Contact'}
          submitLabel={editing ? 'Save Changes' : 'Save Contact'}
          fields={fields}
          onChange={(changes) => setFields((current) => ({ ...current, ...changes }))}
          namePlaceholder="e.g. Jane Doe"
          emailPlaceholder="e.g. jane.doe@example.com"
          onSubmit={save}
          onClose={closeForm}
        />
      )}
    </div>
  );
}
