import { Clipboard } from 'lucide-react';
import { useRef } from 'react';
import { Dialog, DialogCloseButton } from '../../widgets/Dialog';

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
    <Dialog
      backdropClassName="notes-backdrop animate-fade-in"
      className="notes-card"
      labelledBy="notes-title"
      initialFocus={text}
      active={active}
      onClose={onClose}
    >
      <div className="notes-header">
        <Clipboard size={18} aria-hidden="true" className="notes-icon" />
        <h2 id="notes-title">Call Notes</h2>
        <DialogCloseButton className="icon-button" onClose={onClose} />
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
    </Dialog>
  );
}
