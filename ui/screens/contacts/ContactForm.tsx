import { Hash, Mail, User, type LucideIcon } from 'lucide-react';
import { useId, type FormEvent, type ReactNode } from 'react';
import { DialogCard } from './DialogCard';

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

function Field({
  label,
  icon: Icon,
  children,
}: {
  label: string;
  icon: LucideIcon;
  children: (id: string) => ReactNode;
}) {
  const id = useId();
  return (
    <div className="form-field">
      <label className="form-label" htmlFor={id}>
        <Icon size={14} />
        {label}
      </label>
      {children(id)}
    </div>
  );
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
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!fields.name.trim() || !fields.number.trim()) return;
    onSubmit();
  };

  return (
    <DialogCard label={heading} onClose={onClose}>
      <h2 className="dialog-heading">{heading}</h2>
      <form className="form-stack" onSubmit={submit}>
        <Field label="Contact Name" icon={User}>
          {(id) => (
            <input
              id={id}
              className="android-input"
              type="text"
              required
              autoFocus={focusName}
              placeholder={namePlaceholder}
              value={fields.name}
              onChange={(event) => onChange({ name: event.target.value })}
            />
          )}
        </Field>
        <Field label="Extension / Number" icon={Hash}>
          {(id) => (
            <input
              id={id}
              className="android-input"
              type="text"
              required
              readOnly={numberReadOnly}
              placeholder="e.g. 104"
              value={fields.number}
              onChange={(event) => onChange({ number: event.target.value })}
            />
          )}
        </Field>
        <Field label="Email (Optional)" icon={Mail}>
          {(id) => (
            <input
              id={id}
              className="android-input"
              type="email"
              placeholder={emailPlaceholder}
              value={fields.email}
              onChange={(event) => onChange({ email: event.target.value })}
            />
          )}
        </Field>
        <button type="submit" className="form-submit">
          {submitLabel}
        </button>
      </form>
    </DialogCard>
  );
}
