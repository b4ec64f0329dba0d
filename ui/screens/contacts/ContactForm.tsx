import { Hash, Mail, User } from 'lucide-react';
import { useRef, type FormEvent } from 'react';
import { DialogCard } from '../../widgets/DialogCard';
import { TextField } from '../../widgets/TextField';

export interface ContactFields {
  name: string;
  number: string;
  email: string;
}

export const EMPTY_CONTACT_FIELDS: ContactFields = { name: '', number: '', email: '' };

/** The e-mail as the engine takes it: absent when the field is empty. */
export function optionalEmail(fields: ContactFields): string | undefined {
  return fields.email || undefined;
}

/**
 * The add/edit contact card. The platform's validation runs first; a name or number that is empty
 * (or only spaces, which the engine would trim to nothing) is not submitted.
 */
export function ContactForm({
  heading,
  submitLabel,
  fields,
  onChange,
  namePlaceholder,
  emailPlaceholder,
  numberReadOnly = false,
  focusName = false,
  onSubmit,
  onClose,
}: {
  heading: string;
  submitLabel: string;
  fields: ContactFields;
  onChange: (changes: Partial<ContactFields>) => void;
  namePlaceholder: string;
  emailPlaceholder: string;
  /** Recents saves the number it has; only the Contacts screen edits numbers. */
  numberReadOnly?: boolean;
  focusName?: boolean;
  onSubmit: () => void;
  onClose: () => void;
}) {
  const nameField = useRef<HTMLInputElement>(null);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!fields.name.trim() || !fields.number.trim()) return;
    onSubmit();
  };

  return (
    <DialogCard label={heading} initialFocus={focusName ? nameField : undefined} onClose={onClose}>
      <h2 className="dialog-heading">{heading}</h2>
      <form className="form-stack" onSubmit={submit}>
        <TextField
          label="Contact Name"
          icon={User}
          type="text"
          required
          inputRef={nameField}
          placeholder={namePlaceholder}
          value={fields.name}
          onValueChange={(value) => onChange({ name: value })}
        />
        <TextField
          label="Extension / Number"
          icon={Hash}
          type="text"
          required
          readOnly={numberReadOnly}
          placeholder="e.g. 104"
          value={fields.number}
          onValueChange={(value) => onChange({ number: value })}
        />
        <TextField
          label="Email (Optional)"
          icon={Mail}
          type="email"
          placeholder={emailPlaceholder}
          value={fields.email}
          onValueChange={(value) => onChange({ email: value })}
        />
        <button type="submit" className="form-submit">
          {submitLabel}
        </button>
      </form>
    </DialogCard>
  );
}
