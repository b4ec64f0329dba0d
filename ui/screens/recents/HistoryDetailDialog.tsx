import { Clipboard, Pen, Phone, Trash2, UserPlus } from 'lucide-react';
import type { Contact, HistoryEntry } from '../../engine/types';
import { DialogAction, DialogCard, DialogProfile } from '../../widgets/DialogCard';

/**
 * One call in detail. A number that belongs to a contact offers that contact's edit and delete;
 * any other number can be saved as a new contact.
 */
export function HistoryDetailDialog({
  entry,
  displayName,
  contact,
  onCall,
  onEditContact,
  onDeleteContact,
  onAddContact,
  onClose,
}: {
  entry: HistoryEntry;
  displayName: string;
  contact: Contact | undefined;
  onCall: () => void;
  onEditContact: (contact: Contact) => void;
  onDeleteContact: (contact: Contact) => void;
  onAddContact: () => void;
  onClose: () => void;
}) {
  return (
    <DialogCard label={displayName} fadeIn onClose={onClose}>
      {/* The call's avatar keeps the dark colour set in both themes. */}
      <DialogProfile name={displayName} dark>
        <p className="dialog-detail">{entry.number}</p>
      </DialogProfile>
      {entry.notes && (
        <div className="call-notes">
          <p className="call-notes-caption">
            <Clipboard size={14} />
            Call Notes
          </p>
          <p className="call-notes-text">{entry.notes}</p>
        </div>
      )}
      <div className="dialog-actions">
        <DialogAction icon={Phone} tone="success" onClick={onCall}>
          Call Number
        </DialogAction>
        {contact ? (
          <>
            <DialogAction icon={Pen} tone="primary" onClick={() => onEditContact(contact)}>
              Edit Contact Details
            </DialogAction>
            <DialogAction icon={Trash2} tone="tertiary" onClick={() => onDeleteContact(contact)}>
              Delete Contact
            </DialogAction>
          </>
        ) : (
          <DialogAction icon={UserPlus} tone="primary" onClick={onAddContact}>
            Add to Contacts
          </DialogAction>
        )}
      </div>
    </DialogCard>
  );
}
