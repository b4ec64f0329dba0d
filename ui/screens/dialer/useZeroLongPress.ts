import { useEffect, useRef } from 'react';
import { vibrate } from '../haptics';
import type { KeyPressHandlers } from './DialPad';

const LONG_PRESS_MS = 500;

/**
 * Pad presses: every key but "0" inserts on the press. "0" waits: released within 500 ms it gives
 * "0"; held for 500 ms it gives "+" with a 30 ms buzz; a cancelled press gives nothing.
 */
export function useZeroLongPress(insertKey: (key: string) => void): KeyPressHandlers {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancel = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };

  useEffect(() => cancel, []);

  return {
    onPress: (key) => {
      if (key !== '0') return insertKey(key);
      cancel();
      timer.current = setTimeout(() => {
        timer.current = null;
        vibrate(30);
        insertKey('+');
      }, LONG_PRESS_MS);
    },
    onRelease: (key) => {
      // A pending timer means "0" was tapped; a fired one already gave "+".
      if (key !== '0' || !timer.current) return;
      cancel();
      insertKey('0');
    },
    onCancel: cancel,
  };
}
