import { useRef } from 'react';
import { vibrate } from '../haptics';
import { deleteAt, insertAt, type Edit } from './numberText';

interface NumberEditorOptions {
  number: string;
  setNumber: (text: string) => void;
  /** Called for every inserted key except "+". */
  playKeyTone: (key: string) => void;
}

/**
 * Key insertion and deletion at the number field's caret, with the field refocused afterwards.
 * Without the field, keys are appended and deletion removes the last character.
 */
export function useNumberEditor({ number, setNumber, playKeyTone }: NumberEditorOptions) {
  const fieldRef = useRef<HTMLInputElement>(null);
  // The caret of the last edit until it is placed: keys that arrive before then edit there.
  const pendingCaret = useRef<number | null>(null);

  const showField = (caret?: number) => {
    const field = fieldRef.current;
    if (!field) return;
    // The Dialer may be off screen; focusing must not scroll the tab strip to it.
    field.focus({ preventScroll: true });
    if (caret !== undefined) field.setSelectionRange(caret, caret);
    field.scrollLeft = field.scrollWidth;
  };

  /** On the next turn, once the new text is rendered: focus the field and show its end. */
  const focusField = () => setTimeout(showField, 0);

  const applyEdit = (edit: Edit, keepFocus: boolean) => {
    setNumber(edit.text);
    pendingCaret.current = edit.caret;
    setTimeout(() => {
      const caret = pendingCaret.current;
      pendingCaret.current = null;
      if (caret === null) return;
      if (!keepFocus) return showField(caret);
      const field = fieldRef.current;
      field?.setSelectionRange(caret, caret);
      if (field) field.scrollLeft = field.scrollWidth;
    }, 0);
  };

  const selectionOf = (field: HTMLInputElement) => {
    if (pendingCaret.current !== null) return [pendingCaret.current, pendingCaret.current] as const;
    const end = field.value.length;
    return [field.selectionStart ?? end, field.selectionEnd ?? end] as const;
  };

  /**
   * `keepFocus` leaves the focus where it is (a pad key pressed from the keyboard, so the next
   * key can be pressed too); the caret still moves past the key.
   */
  const insertKey = (key: string, { keepFocus = false } = {}) => {
    vibrate(20);
    if (key !== '+') playKeyTone(key);
    const field = fieldRef.current;
    if (!field) return setNumber(number + key);
    applyEdit(insertAt(field.value, ...selectionOf(field), key), keepFocus);
  };

  const deleteKey = () => {
    vibrate(15);
    const field = fieldRef.current;
    if (!field) return setNumber(number.slice(0, -1));
    const edit = deleteAt(field.value, ...selectionOf(field));
    if (edit) applyEdit(edit, false);
  };

  return { fieldRef, insertKey, deleteKey, focusField };
}
