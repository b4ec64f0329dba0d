import { Plus, Search, User } from 'lucide-react';
import { useEffect, useEffectEvent, useMemo, useRef, useState } from 'react';
import { useSipFields } from '../bindings/SipContext';
import type { Contact } from '../engine/types';
import { useTheme } from '../theme/ThemeProvider';
import { ContactCard } from './contacts/ContactCard';
import { CardList } from '../widgets/ListCard';
import { ContactDetailDialog } from './contacts/ContactDetailDialog';
import { ContactForm, EMPTY_CONTACT_FIELDS } from './contacts/ContactForm';
import { receiveContactFiles } from './contacts/contactFileDrop';
import { ContactsMenu } from './contacts/ContactsMenu';
import { DirectorySection } from './directory/DirectorySection';
import { ExportDialog } from './contacts/ExportDialog';
import { ImportDialog } from './contacts/ImportDialog';
import { useContactImport } from './contacts/useContactImport';
import { filterContacts } from './contacts/contactSearch';
import { ScreenHeader } from '../widgets/ScreenHeader';
import { contactFields, useContactEditor } from './contacts/useContactEditor';
import './contacts/contacts.css';
import './contacts/transfer.css';

/** The address book: search, call with one click, view, add, edit and delete contacts. */
export function ContactsScreen() {
  const { contacts, makeCall } = useSipFields('contacts', 'makeCall');
  const dark = useTheme().resolvedTheme === 'dark';
  const editor = useContactEditor();

  const [query, setQuery] = useState('');
  const [selected, setSelected] = useState<Contact | null>(null);

  const contactImport = useContactImport();
  const [exporting, setExporting] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  const receiveDroppedFile = useEffectEvent((file: File) => void contactImport.open(file));
  useEffect(() => receiveContactFiles(receiveDroppedFile), []);

  const visible = useMemo(() => filterContacts(contacts, query), [contacts, query]);

  const openEdit = (contact: Contact) => {
    setSelected(null);
    editor.openForm(contact, contactFields(contact));
  };

  const remove = (contact: Contact) => {
    if (editor.removeContact(contact)) setSelected(null);
  };

  return (
    <div className="screen">
      <ScreenHeader title="Contacts" subtitle="VoIP extensions directory">
        <div className="screen-header-actions">
          <ContactsMenu
            canExport={contacts.length > 0}
            onImport={() => fileInput.current?.click()}
            onExport={() => setExporting(true)}
          />
          <button
            type="button"
            className="round-icon-button"
            aria-label="Add contact"
            onClick={() => editor.openForm(null, EMPTY_CONTACT_FIELDS)}
          >
            <Plus size={20} />
          </button>
        </div>
      </ScreenHeader>
      <input
        ref={fileInput}
        type="file"
        hidden
        aria-label="Contacts file to import"
        accept=".vcf,.vcard,.csv,text/vcard,text/csv"
        onChange={(event) => {
          const file = event.target.files?.[0];
          event.target.value = '';
          if (file) void contactImport.open(file);
        }}
      />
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
      <CardList
        items={visible}
        itemKey={(contact) => contact.id}
        emptyIcon={User}
        emptyText="No contacts found"
        footer={<DirectorySection query={query} dark={dark} />}
        renderItem={(contact) => (
          <ContactCard
            contact={contact}
            dark={dark}
            onOpen={() => setSelected(contact)}
            onCall={() => makeCall(contact.number)}
          />
        )}
      />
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
      {contactImport.state.step !== 'closed' && (
        <ImportDialog
          state={contactImport.state}
          onConfirm={contactImport.confirm}
          onChooseAnother={() => fileInput.current?.click()}
          onClose={contactImport.close}
        />
      )}
      {exporting && <ExportDialog contacts={contacts} onClose={() => setExporting(false)} />}
      {editor.formOpen && (
        <ContactForm
          heading={editor.editing ? 'Edit Contact' : 'New Contact'}
          {...editor.formProps}
          namePlaceholder="e.g. Jane Doe"
          emailPlaceholder="e.g. jane.doe@example.com"
        />
      )}
    </div>
  );
}
