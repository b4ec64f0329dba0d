import { useEffect, useEffectEvent } from 'react';
import { CALL_ACTIONS } from '../../engine/callActions';
import type { CallState } from '../../engine/types';

// In-window keys for the call: Ctrl+Shift with a letter. They type nothing, so digits typed into
// the number field or the in-call keypad, the Dialer's Enter and Backspace, and a screen reader's
// own single keys and Insert or Caps Lock commands all stay as they are.

export type ShortcutAction = 'answer' | 'end' | 'mute' | 'hold';

interface Shortcut {
  letter: string;
  /** The call states in which the key acts. */
  states: readonly CallState[];
}

/** The keys act in the states of the engine's call actions, as the desktop's hotkeys do. */
export const CALL_SHORTCUTS: Record<ShortcutAction, Shortcut> = {
  answer: { letter: 'A', states: CALL_ACTIONS.answer.states },
  end: { letter: 'E', states: CALL_ACTIONS.hangup.states },
  mute: { letter: 'M', states: CALL_ACTIONS.mute.states },
  hold: { letter: 'H', states: CALL_ACTIONS.hold.states },
};

/** "Ctrl+Shift+A", as shown in a tooltip. */
export const shortcutText = (action: ShortcutAction) =>
  `Ctrl+Shift+${CALL_SHORTCUTS[action].letter}`;

/** The `aria-keyshortcuts` value, which screen readers announce. */
const shortcutAria = (action: ShortcutAction) => `Control+Shift+${CALL_SHORTCUTS[action].letter}`;

/** A control's tooltip (its name and its key) and its key for screen readers. */
export const shortcutProps = (label: string, action: ShortcutAction) => ({
  title: `${label} (${shortcutText(action)})`,
  'aria-keyshortcuts': shortcutAria(action),
});

/** The action of a key press in `callState`, if any. */
export function shortcutFor(
  event: KeyboardEvent,
  callState: CallState,
): ShortcutAction | undefined {
  if (!event.ctrlKey || !event.shiftKey || event.altKey || event.metaKey || event.repeat) {
    return undefined;
  }
  // The letter as typed, or the key's place on a keyboard whose letters are not Latin.
  const letter = /^[a-z]$/i.test(event.key)
    ? event.key.toUpperCase()
    : event.code.replace(/^Key/, '');
  return (Object.keys(CALL_SHORTCUTS) as ShortcutAction[]).find(
    (action) =>
      CALL_SHORTCUTS[action].letter === letter && CALL_SHORTCUTS[action].states.includes(callState),
  );
}

/** Runs the call's keys anywhere in the window while a call is up. */
export function useCallShortcuts(
  callState: CallState,
  actions: Record<ShortcutAction, () => void>,
): void {
  const onKey = useEffectEvent((event: KeyboardEvent) => {
    const action = shortcutFor(event, callState);
    if (!action) return;
    event.preventDefault();
    actions[action]();
  });
  const up = callState !== 'Idle' && callState !== 'Ended';
  useEffect(() => {
    if (!up) return;
    const listener = (event: KeyboardEvent) => onKey(event);
    window.addEventListener('keydown', listener);
    return () => window.removeEventListener('keydown', listener);
  }, [up]);
}
