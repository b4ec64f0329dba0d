import { useEffect, useRef, type RefObject } from 'react';
import { canTakeFocus, focusLost } from '../../widgets/focus';

/**
 * While `shown`, the element takes the focus (a screen sliding in over the others); when it goes
 * away the focus returns to what had it before, if that is still there and uncovered, and stays
 * where it is otherwise.
 */
export function useFocusHandBack(element: RefObject<HTMLElement | null>, shown: boolean) {
  // The focus outside the element, noted as it moves, so it is known even after the screens
  // beneath were made inert in the same update that brought the element in.
  const lastOutside = useRef<Element | null>(null);

  useEffect(() => {
    const note = (event: FocusEvent) => {
      if (!element.current?.contains(event.target as Node))
        lastOutside.current = event.target as Element;
    };
    lastOutside.current = document.activeElement;
    document.addEventListener('focusin', note);
    return () => document.removeEventListener('focusin', note);
  }, [element]);

  useEffect(() => {
    const target = element.current;
    if (!shown || !target) return;
    const before = lastOutside.current;
    if (!target.contains(document.activeElement)) target.focus({ preventScroll: true });
    return () => {
      // Left alone when the user has moved on (to the status bar, say).
      const stillHere = focusLost() || target.contains(document.activeElement);
      if (stillHere && canTakeFocus(before)) before.focus({ preventScroll: true });
    };
  }, [element, shown]);
}
