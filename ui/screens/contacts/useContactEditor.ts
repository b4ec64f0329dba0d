import { useState } from 'react';
import { useSipFields } from '../../bindings/SipContext';
import type { Contact } from '../../engine/types';
import { confirmContactDelete } from './ContactDetailDialog';
import { EMPTY_CONTACT_FIELDS, optionalEmail, type ContactFields } from './ContactForm';

/** A contact's values as the form shows them. */
export function contactFields(contact: Contact): ContactFields {
  return { name: contact.name, number: contact.number, email: contact.email ?? '' };
}

/**
 * The add/edit contact form's state for a screen: open it on a contact (edit) or on none (add),
 * save it into the address book, and delete a contact once the user confirms.
 */
export function useContactEditor() {
  const { addContact, updateContact, deleteContact } = useSipFields(
    'addContact',
    'updateContact',
    'deleteContact',
  );
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<Contact | null>(null);
  const [fields, setFields] = useState<ContactFields>(EMPTY_CONTACT_FIELDS);

  const openForm = (contact: Contact | null, values: ContactFields) => {
    setEditing(contact);
    setFields(values);
    setFormOpen(true);
  };

  const closeForm = () => {
    setFormOpen(false);
    setEditing(null);
  };

  const changeFields = (changes: Partial<ContactFields>) =>
    setFields((current) => ({ ...current, ...changes }));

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
    closeForm();
  };

  /** True when the user confirmed and the contact is gone. */
  const removeContact = (contact: Contact): boolean => {
    if (!confirmContactDelete(contact)) return false;
    deleteContact(contact.id);
    return true;
  };

  /** What every screen hands the form; the heading and the placeholders are the screen's own. */
  const formProps = {
    submitLabel: editing ? 'Save Changes' : 'Save Contact',
    fields,
    onChange: changeFields,
    onSubmit: save,
    onClose: closeForm,
  };

  return { formOpen, editing, formProps, openForm, removeContact };
}
