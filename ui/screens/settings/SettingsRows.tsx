import { useId } from 'react';

// The rows the settings cards are made of.

export function SwitchRow({
  label,
  hint,
  checked,
  disabled,
  onChange,
}: {
  label: string;
  hint: string;
  checked: boolean;
  disabled?: boolean;
  onChange: (on: boolean) => void;
}) {
  const id = useId();
  return (
    <label className="switch-row">
      <span>
        <span id={`${id}-label`} className="switch-label">
          {label}
        </span>
        <span id={`${id}-hint`} className="settings-hint">
          {hint}
        </span>
      </span>
      <input
        type="checkbox"
        className="sr-only"
        aria-labelledby={`${id}-label`}
        aria-describedby={`${id}-hint`}
        checked={checked}
        disabled={disabled}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="switch-track" aria-hidden="true">
        <span className="switch-knob" />
      </span>
    </label>
  );
}

/** A labelled row of buttons of which exactly one is pressed. */
export function SegmentedChoice<Value extends string>({
  label,
  hint,
  choices,
  chosen,
  onChange,
}: {
  label: string;
  hint: string;
  choices: readonly { value: Value; label: string }[];
  chosen: Value;
  onChange: (value: Value) => void;
}) {
  return (
    <>
      <p className="switch-label">{label}</p>
      <p className="settings-hint">{hint}</p>
      <div className="segmented" role="group" aria-label={label}>
        {choices.map((choice) => (
          <button
            key={choice.value}
            type="button"
            className="segment"
            aria-pressed={chosen === choice.value}
            onClick={() => onChange(choice.value)}
          >
            {choice.label}
          </button>
        ))}
      </div>
    </>
  );
}
