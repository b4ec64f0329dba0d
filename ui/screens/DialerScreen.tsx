import { Grid3x3, Phone } from 'lucide-react';
import { useEffect, useEffectEvent, useState } from 'react';
import { usePresence } from '../bindings/PresenceContext';
import { useSipFields } from '../bindings/SipContext';
import { ActiveExtensionCard } from './dialer/ActiveExtensionCard';
import { DialerMenu } from './dialer/DialerMenu';
import { DialPad } from './dialer/DialPad';
import { BackspaceButton, ClearAllButton } from './dialer/NumberEditButtons';
import { filterDialText, numberAlignment, numberFontSize } from './dialer/numberText';
import { SaveContactForm } from './dialer/SaveContactForm';
import { SuggestionList } from './dialer/SuggestionList';
import { usePaneShown } from '../widgets/PaneContext';
import { findSuggestions, MAX_SUGGESTIONS, withDirectory } from './dialer/suggestions';
import { useDirectorySearch } from './directory/useDirectorySearch';
import { useNumberEditor } from './dialer/useNumberEditor';
import { useKeyLongPress } from './dialer/useKeyLongPress';
import './dialer/dialer.css';

const TYPED_KEYS = new Set(['0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '*', '#', '+']);

/** Controls that act on Enter (or take Backspace) themselves, and anything inside a dialog. */
const OWN_KEY_CONTROLS = [
  'button',
  'a[href]',
  'select',
  'textarea',
  'summary',
  '[contenteditable="true"]',
  '[role="button"]',
  '[role="link"]',
  '[role="menuitem"]',
  '[role="switch"]',
  '[role="tab"]',
  '[role="menu"]',
  '[role="dialog"]',
  '[role="alertdialog"]',
].join(', ');

/** Whether a focused element keeps Enter and Backspace for itself. */
export function takesEditingKeys(focused: Element | null): boolean {
  return focused?.closest(OWN_KEY_CONTROLS) != null;
}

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
  } = useSipFields(
    'currentNumber',
    'setCurrentNumber',
    'makeCall',
    'history',
    'contacts',
    'addContact',
    'callState',
    'dialpadTonesEnabled',
    'playLocalDtmfTone',
    'sipConfig',
    'registrationState',
  );
  const { fieldRef, insertKey, deleteKey, focusField } = useNumberEditor({
    number: currentNumber,
    setNumber: setCurrentNumber,
    playKeyTone: (key) => {
      if (dialpadTonesEnabled) playLocalDtmfTone(key);
    },
  });
  const voicemailNumber = usePresence((presence) => presence.voicemailNumber);
  const keyHandlers = useKeyLongPress(insertKey, {
    '0': () => insertKey('+'),
    // Without a voicemail number "1" is a plain key.
    ...(voicemailNumber && { '1': () => makeCall(voicemailNumber) }),
  });
  const paneShown = usePaneShown();
  const [menuOpen, setMenuOpen] = useState(false);
  const [formOpen, setFormOpen] = useState(false);
  const [newName, setNewName] = useState('');
  const [newEmail, setNewEmail] = useState('');

  useEffect(() => {
    fieldRef.current?.focus({ preventScroll: true });
  }, [fieldRef]);

  const dial = () => {
    if (currentNumber.trim() !== '') makeCall(currentNumber);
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
      return;
    }
    // Typing digits works from any tab; Enter and Backspace would otherwise place a call or edit
    // the number from a screen the user is not looking at, or take the key from a focused control.
    if (!paneShown || takesEditingKeys(focused)) return;
    if (event.key === 'Backspace') {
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
    focusField();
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

  const colleagues = useDirectorySearch(currentNumber, MAX_SUGGESTIONS).people;
  const suggestions = withDirectory(
    currentNumber,
    findSuggestions(currentNumber, history, contacts),
    colleagues,
  );
  const hasNumber = currentNumber !== '';
  const canDial = currentNumber.trim() !== '';

  return (
    <div className="dialer-screen">
      <div className="dialer-suggestions">
        {suggestions.recents.length + suggestions.directory.length > 0 ? (
          <SuggestionList
            suggestions={suggestions.recents}
            directory={suggestions.directory}
            onPick={pickSuggestion}
          />
        ) : (
          <ActiveExtensionCard
            username={sipConfig.username}
            registrationState={registrationState}
          />
        )}
      </div>

      <div className="dialer-number-row">
        {hasNumber && (
          <ClearAllButton
            className="dialer-edge-button dialer-clear"
            iconSize={22}
            onClick={clearAll}
          />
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
          <BackspaceButton
            className="dialer-edge-button dialer-backspace"
            iconSize={24}
            onClick={deleteKey}
          />
        )}
      </div>

      <div className="dialer-bottom">
        <DialPad handlers={keyHandlers} onActivate={(key) => insertKey(key, { keepFocus: true })} />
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
