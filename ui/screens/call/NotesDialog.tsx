import { Clipboard } from 'lucide-react';
import { useRef } from 'react';
import { CallSheet } from './CallSheet';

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
  return (
    <CallSheet
      title="Call Notes"
      titleId="notes-title"
      icon={Clipboard}
      initialFocus={text}
      active={active}
      onClose={onClose}
    >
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
    </CallSheet>
  );
}
