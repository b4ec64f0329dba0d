import { ChevronDown, Delete, Trash2 } from 'lucide-react';
import { useEffect, useRef } from 'react';

export const DTMF_KEYS = ['1', '2', '3', '4', '5', '6', '7', '8', '9', '*', '0', '#'] as const;

/** Twelve DTMF keys under the strip of digits sent so far in this call. */
export function InCallKeypad({
  digits,
  onKey,
  onClearDigits,
  onRemoveDigit,
  onHide,
}: {
  digits: string;
  onKey: (key: string) => void;
  onClearDigits: () => void;
  onRemoveDigit: () => void;
  onHide: () => void;
}) {
  const stripRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const strip = stripRef.current;
    if (strip) strip.scrollLeft = strip.scrollWidth;
  }, [digits]);

  return (
    <div className="incall-keypad">
      <div className="incall-digits-row">
        <span className="incall-digits-cell">
          {digits && (
            <button
              type="button"
              className="incall-edit incall-edit-clear"
              title="Clear all"
              aria-label="Clear all"
              onClick={onClearDigits}
            >
              <Trash2 size={16} aria-hidden="true" />
            </button>
          )}
        </span>
        <div ref={stripRef} className="incall-digits" data-testid="sent-digits">
          {digits ? (
            <span className="incall-digits-text">{digits}</span>
          ) : (
            <span className="incall-digits-placeholder">Code</span>
          )}
        </div>
        <span className="incall-digits-cell">
          {digits && (
            <button
              type="button"
              className="incall-edit incall-edit-backspace"
              title="Backspace"
              aria-label="Backspace"
              onClick={onRemoveDigit}
            >
              <Delete size={16} aria-hidden="true" />
            </button>
          )}
        </span>
      </div>
      <div className="incall-keys">
        {DTMF_KEYS.map((key) => (
          <button key={key} type="button" className="incall-key" onClick={() => onKey(key)}>
            {key}
          </button>
        ))}
      </div>
      <button type="button" className="incall-hide" onClick={onHide}>
        <ChevronDown size={16} aria-hidden="true" />
        Hide Keypad
      </button>
    </div>
  );
}
