import { Delete, Grid3x3, Phone, Trash2 } from 'lucide-react';
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { useSip } from '../engine/SipContext';
import { ActiveExtensionCard } from './dialer/ActiveExtensionCard';
import { DialerMenu } from './dialer/DialerMenu';
import { DialPad, type KeyPressHandlers } from './dialer/DialPad';
import {
  deleteAt,
  filterDialText,
  insertAt,
  numberAlignment,
  numberFontSize,
  type Edit,
} from './dialer/numberText';
import { SaveContactForm } from './dialer/SaveContactForm';
import { SuggestionList } from './dialer/SuggestionList';
import { findSuggestions } from './dialer/suggestions';
import { vibrate } from './haptics';
import './dialer/dialer.css';

const LONG_PRESS_MS = 500;
const TYPED_KEYS = new Set(['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '*', '#', '+']);

/** The keypad tab: composes `currentNumber` from the pad or the keyboard and places the call. */
export function DialerScreen() {
  const {
    currentNumber,
    setCurrentNumber,
    makeCall,
    history,
    contacts,
    addContact,
    callState,
    dialpadTonesEnabled,
    playLocalDtmfTone,
    sipConfig,
    registrationState,
  } = useSip();
  const fieldRef = useRef<HTMLInputElement>(null);
  const longPressTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pendingCaret = useRef<number | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [newName, setNewName] = useState('');
  const [newEmail, setNewEmail] = useState('');

  useEffect(() => {
    fieldRef.current?.focus({ preventScroll: true });
    return () => {
      if (longPressTimer.current) clearTimeout(longPressTimer.current);
    };
  }, []);

  /**
   * After the new text is rendered: focus the field, place the caret, show the number's end. Keys
   * that arrive before that turn edit at the caret still to be placed, and only the last edit's
   * caret is placed.
   */
  const applyEdit = (edit: Edit) => {
    setCurrentNumber(edit.text);
    pendingCaret.current = edit.caret;
    setTimeout(() => {
      const field = fieldRef.current;
      const caret = pendingCaret.current;
      pendingCaret.current = null;
      if (!field || caret === null) return;
      // The Dialer may be off screen; focusing must not scroll the tab strip to it.
      field.focus({ preventScroll: true });
      field.setSelectionRange(caret, caret);
      field.scrollLeft = field.scrollWidth;
    }, 0);
  };

  const selectionOf = (field: HTMLInputElement) => {
    if (pendingCaret.current !== null) return [pendingCaret.current, pendingCaret.current] as const;
    const end = field.value.length;
    return [field.selectionStart ?? end, field.selectionEnd ?? end] as const;
  };

  const insertKey = (key: string) => {
    vibrate(20);
    if (dialpadTonesEnabled && key !== '+') playLocalDtmfTone(key);
    const field = fieldRef.current;
    if (!field) return setCurrentNumber(currentNumber + key);
    applyEdit(insertAt(field.value, ...selectionOf(field), key));
  };

  const deleteKey = () => {
    vibrate(15);
    const field = fieldRef.current;
    if (!field) return setCurrentNumber(currentNumber.slice(0, -1));
    const edit = deleteAt(field.value, ...selectionOf(field));
    if (edit) applyEdit(edit);
  };

  const dial = () => {
    if (currentNumber.trim() !== '') makeCall(currentNumber);
  };

  const cancelLongPress = () => {
    if (longPressTimer.current) clearTimeout(longPressTimer.current);
    longPressTimer.current = null;
  };

  const keyHandlers: KeyPressHandlers = {
    onPress: (key) => {
      if (key !== '0') return insertKey(key);
      cancelLongPress();
      longPressTimer.current = setTimeout(() => {
        longPressTimer.current = null;
        vibrate(30);
        insertKey('+');
      }, LONG_PRESS_MS);
    },
    onRelease: (key) => {
      // A pending timer means "0" was tapped; a fired one already gave "+".
      if (key !== '0' || !longPressTimer.current) return;
      cancelLongPress();
      insertKey('0');
    },
    onCancel: cancelLongPress,
  };

  const onWindowKeyDown = useEffectEvent((event: KeyboardEvent) => {
    if (callState !== 'Idle') return;
    const field = fieldRef.current;
    const focused = document.activeElement;
    if (focused instanceof HTMLInputElement && focused !== field) return;
    if (focused === field) {
      if (event.key === 'Enter') {
        event.preventDefault();
        dial();
      }
      return;
    }
    if (TYPED_KEYS.has(event.key)) {
      event.preventDefault();
      insertKey(event.key);
    } else if (event.key === 'Backspace') {
      event.preventDefault();
      deleteKey();
    } else if (event.key === 'Enter') {
      event.preventDefault();
      dial();
    }
  });

  useEffect(() => {
    const listener = (event: KeyboardEvent) => onWindowKeyDown(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, []);

  const pickSuggestion = (number: string) => {
    setCurrentNumber(number);
    setTimeout(() => {
      const field = fieldRef.current;
      if (!field) return;
      field.focus({ preventScroll: true });
      field.scrollLeft = field.scrollWidth;
    }, 0);
  };

  const clearAll = () => {
    setCurrentNumber('');
    fieldRef.current?.focus({ preventScroll: true });
  };

  const saveContact = () => {
    if (!newName || !currentNumber) return;
    addContact(newName, currentNumber, newEmail || undefined);
    setNewName('');
    setNewEmail('');
    setFormOpen(false);
  };

  const suggestions = findSuggestions(currentNumber, history, contacts);
  const hasNumber = currentNumber !== '';
  const canDial = currentNumber.trim() !== '';

  return (
    <div className="dialer-screen">
      <div className="dialer-suggestions">
        {suggestions.length > 0 ? (
          <SuggestionList suggestions={suggestions} onPick={pickSuggestion} />
        ) : (
          <ActiveExtensionCard
            username={sipConfig.username}
            registrationState={registrationState}
          />
        )}
      </div>

      <div className="dialer-number-row">
        {hasNumber && (
          <button
            type="button"
            className="dialer-edge-button dialer-clear"
            title="Clear all"
            aria-label="Clear all"
            onClick={clearAll}
          >
            <Trash2 size={22} aria-hidden="true" />
          </button>
        )}
        <input
          ref={fieldRef}
          className="dialer-number"
          type="text"
          inputMode="none"
          aria-label="Phone number"
          autoComplete="off"
          value={currentNumber}
          onChange={(event) => setCurrentNumber(filterDialText(event.target.value))}
          style={{
            fontSize: numberFontSize(currentNumber.length),
            textAlign: numberAlignment(currentNumber.length),
          }}
        />
        {hasNumber && (
          <button
            type="button"
            className="dialer-edge-button dialer-backspace"
            title="Backspace"
            aria-label="Backspace"
            onClick={deleteKey}
          >
            <Delete size={24} aria-hidden="true" />
          </button>
        )}
      </div>

      <div className="dialer-bottom">
        <DialPad handlers={keyHandlers} />
        <div className="dialer-actions">
          <DialerMenu
            open={menuOpen}
            onToggle={() => setMenuOpen((open) => !open)}
            onClose={() => setMenuOpen(false)}
            canAddContact={canDial}
            canClear={hasNumber}
            onAddContact={() => {
              setMenuOpen(false);
              setFormOpen(true);
            }}
            onClear={() => {
              setMenuOpen(false);
              setCurrentNumber('');
            }}
          />
          <button
            type="button"
            className="dialer-call-button"
            aria-label="Call"
            disabled={!canDial}
            onClick={dial}
          >
            <Phone size={28} aria-hidden="true" />
          </button>
          <button type="button" className="dialer-side-button" aria-label="Dial pad">
            <Grid3x3 size={24} aria-hidden="true" />
          </button>
        </div>
      </div>

      {formOpen && (
        <SaveContactForm
          number={currentNumber}
          name={newName}
          email={newEmail}
          onNameChange={setNewName}
          onEmailChange={setNewEmail}
          onSave={saveContact}
          onClose={() => setFormOpen(false)}
        />
      )}
    </div>
  );
}
