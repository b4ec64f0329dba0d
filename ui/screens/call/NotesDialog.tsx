import { Clipboard } from 'lucide-react';
import { useRef } from 'react';
import { useSipFields } from '../../bindings/SipContext';
import { CallSheet } from './CallSheet';

/**
 * Notes typed during the call; every keystroke goes to the engine, so nothing needs saving. It
 * holds the keyboard while the Call screen is shown (`active`); Escape closes it.
 */
export function NotesDialog({ active, onClose }: { active: boolean; onClose: () => void }) {
  const { callNotes, setCallNotes } = useSipFields('callNotes', 'setCallNotes');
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
        value={callNotes}
        onChange={(event) => setCallNotes(event.target.value)}
      />
      <p className="notes-hint">Notes auto-save as you type.</p>
      <button type="button" className="notes-done" onClick={onClose}>
        Done
      </button>
    </CallSheet>
  );
}
