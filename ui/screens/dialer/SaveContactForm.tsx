import { Hash, Mail, User } from 'lucide-react';
import { Dialog, DialogCloseButton } from '../../widgets/Dialog';

export function SaveContactForm({
  number,
  name,
  email,
  onNameChange,
  onEmailChange,
  onSave,
  onClose,
}: {
  number: string;
  name: string;
  email: string;
  onNameChange: (name: string) => void;
  onEmailChange: (email: string) => void;
  onSave: () => void;
  onClose: () => void;
}) {
  return (
    <Dialog
      backdropClassName="save-contact-backdrop"
      className="save-contact-card animate-fade-in"
      labelledBy="save-contact-title"
      onClose={onClose}
      onSubmit={onSave}
    >
      <div className="save-contact-header">
        <h2 id="save-contact-title">Save to Contacts</h2>
        <DialogCloseButton className="icon-button" onClose={onClose} />
      </div>
      <label className="save-contact-field">
        <span className="save-contact-label">
          <User size={14} aria-hidden="true" />
          Contact Name
        </span>
        <input
          className="android-input"
          type="text"
          placeholder="e.g. John Doe"
          required
          value={name}
          onChange={(event) => onNameChange(event.target.value)}
        />
      </label>
      <label className="save-contact-field">
        <span className="save-contact-label">
          <Hash size={14} aria-hidden="true" />
          Extension / Number
        </span>
        <input
          className="android-input save-contact-readonly"
          type="text"
          readOnly
          value={number}
        />
      </label>
      <label className="save-contact-field">
        <span className="save-contact-label">
          <Mail size={14} aria-hidden="true" />
          Email (Optional)
        </span>
        <input
          className="android-input"
          type="email"
          placeholder="jane.doe@example.com"
          value={email}
          onChange={(event) => onEmailChange(event.target.value)}
        />
      </label>
      <button type="submit" className="save-contact-submit">
        Save Contact
      </button>
    </Dialog>
  );
}
