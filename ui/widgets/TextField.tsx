import type { LucideIcon } from 'lucide-react';
import { useId, type InputHTMLAttributes, type Ref } from 'react';

type InputAttributes = Omit<
  InputHTMLAttributes<HTMLInputElement>,
  'id' | 'className' | 'value' | 'onChange'
>;

/** A labelled text input of a form card, with an optional hint beneath it. */
export function TextField({
  label,
  icon: Icon,
  hint,
  inputClassName = 'android-input',
  inputRef,
  value,
  onValueChange,
  ...input
}: InputAttributes & {
  label: string;
  icon?: LucideIcon;
  hint?: string;
  inputClassName?: string;
  inputRef?: Ref<HTMLInputElement>;
  value: string;
  onValueChange: (value: string) => void;
}) {
  const id = useId();
  return (
    <div className="form-field">
      <label className="form-label" htmlFor={id}>
        {Icon && <Icon size={14} aria-hidden="true" />}
        {label}
      </label>
      <input
        {...input}
        ref={inputRef}
        id={id}
        className={inputClassName}
        value={value}
        onChange={(event) => onValueChange(event.target.value)}
      />
      {hint && <p className="settings-hint">{hint}</p>}
    </div>
  );
}
