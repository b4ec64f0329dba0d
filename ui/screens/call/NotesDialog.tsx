import { Clipboard, X } from 'lucide-react';
import { useRef } from 'react';
import { useFocusTrap } from '../shell/useFocusTrap';

/**
 * Notes typed during the call; every keystroke goes to the engine, so nothing needs saving. It
 * holds the keyboard while the Call screen is shown (`active`); Escape closes it.
 */
export function NotesDialog({
  notes,
  active,
  onChange,
  onClose,
}: {
  notes: string;
  active: boolean;
  onChange: (notes: string) => void;
  onClose: () => void;
}) {
  const text = useRef<HTMLTextAreaElement>(null);
  const dialog = useFocusTrap<HTMLDivElement>({ onEscape: onClose, initialFocus: text, active });
  return (
    <div className="notes-backdrop animate-fade-in">
      <div
        ref={dialog}
        className="notes-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="notes-title"
      >
        <div className="notes-header">
          <Clipboard size={18} aria-hidden="true" className="notes-icon" />
          <h2 id="notes-title">Call Notes</h2>
          <button type="button" className="icon-button" aria-label="Close" onClick={onClose}>
            <X size={20} aria-hidden="true" />
          </button>
        </div>
        <textarea
          className="android-input notes-text"
          aria-label="Call Notes"
          placeholder="Type your notes during the call here..."
          ref={text}
          value={notes}
          onChange={(event) => onChange(event.target.value)}
        />
        <p className="notes-hint">Notes auto-save as you type.</p>
        <button type="button" className="notes-done" onClick={onClose}>
          Done
        </button>
      </div>
    </div>
  );
}
