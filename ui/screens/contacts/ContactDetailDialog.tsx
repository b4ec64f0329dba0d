import { Pen, Phone, Trash2 } from 'lucide-react';
import type { Contact } from '../../engine/types';
import { DialogAction, DialogCard, DialogProfile } from '../../widgets/DialogCard';

/** Asks before a contact is deleted; true when the user confirmed. */
export function confirmContactDelete(contact: Contact): boolean {
  return window.confirm(`Are you sure you want to delete ${contact.name}?`);
}

export function ContactDetailDialog({
  contact,
  dark,
  onCall,
  onEdit,
  onDelete,
  onClose,
}: {
  contact: Contact;
  dark: boolean;
  onCall: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onClose: () => void;
}) {
  return (
    <DialogCard label={contact.name} fadeIn onClose={onClose}>
      <DialogProfile name={contact.name} dark={dark}>
        <p className="dialog-detail">{contact.number}</p>
        {contact.email && <p className="dialog-detail">{contact.email}</p>}
      </DialogProfile>
      <div className="dialog-actions">
        <DialogAction icon={Phone} tone="success" onClick={onCall}>
          Call Number
        </DialogAction>
        <DialogAction icon={Pen} tone="primary" onClick={onEdit}>
          Edit Contact Details
        </DialogAction>
        <DialogAction icon={Trash2} tone="tertiary" onClick={onDelete}>
          Delete Contact
        </DialogAction>
      </div>
    </DialogCard>
  );
}
