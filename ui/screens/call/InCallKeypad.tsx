import { ChevronDown } from 'lucide-react';
import { useEffect, useRef } from 'react';
import { BackspaceButton, ClearAllButton } from '../dialer/NumberEditButtons';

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
            <ClearAllButton
              className="incall-edit incall-edit-clear"
              iconSize={16}
              onClick={onClearDigits}
            />
          )}
        </span>
        {/* Scrolls sideways, so the keyboard can reach it; read out as digits are sent. */}
        <div
          ref={stripRef}
          className="incall-digits"
          data-testid="sent-digits"
          role="log"
          aria-label="Sent digits"
          tabIndex={0}
        >
          {digits ? (
            <span className="incall-digits-text">{digits}</span>
          ) : (
            <span className="incall-digits-placeholder">Code</span>
          )}
        </div>
        <span className="incall-digits-cell">
          {digits && (
            <BackspaceButton
              className="incall-edit incall-edit-backspace"
              iconSize={16}
              onClick={onRemoveDigit}
            />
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
