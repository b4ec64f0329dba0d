import { useEffect, useRef } from 'react';
import { vibrate } from '../haptics';
import type { KeyPressHandlers } from './DialPad';

const LONG_PRESS_MS = 500;

/**
 * Pad presses: a key without a long action inserts on the press. A key with one waits: released
 * within 500 ms it inserts itself; held for 500 ms it runs its long action after a 30 ms buzz; a
 * cancelled press gives nothing. (On the Dialer, "0" held gives "+", and "1" held calls the
 * voicemail.)
 */
export function useKeyLongPress(
  insertKey: (key: string) => void,
  longActions: Readonly<Record<string, () => void>>,
): KeyPressHandlers {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancel = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => cancel, []);

  return {
    onPress: (key) => {
      const longAction = longActions[key];
      if (!longAction) return insertKey(key);
      cancel();
      timer.current = setTimeout(() => {
        timer.current = null;
        vibrate(30);
        longAction();
      }, LONG_PRESS_MS);
    },
    onRelease: (key) => {
      // A pending timer means the key was tapped; a fired one already ran its long action.
      if (!longActions[key] || !timer.current) return;
      cancel();
      insertKey(key);
    },
    onCancel: cancel,
  };
}
