import { createFocusTrap, type FocusTrap } from 'focus-trap';
import { useEffect, useEffectEvent, useRef, type RefObject } from 'react';
import { canTakeFocus, focusLost } from './focus';
import { usePaneShown } from './PaneContext';

interface FocusTrapOptions {
  /** What Escape does; without it Escape leaves the dialog open. */
  onEscape?: () => void;
  /** Takes the focus on open; otherwise the first control does. */
  initialFocus?: RefObject<HTMLElement | null>;
  /** Whether the trap holds the focus; by default while the dialog's pane is in view. */
  active?: boolean;
}

/**
 * Keeps the keyboard inside a dialog while it is open: the focus moves in on open, Tab and
 * Shift+Tab cycle through its controls, Escape runs `onEscape`, and on close the focus goes back
 * to what had it before. A dialog whose pane slides out of view or is covered by a call lets go of
 * the focus and takes it again when it is back. Pointer clicks outside still work (the tab bar
 * stays usable above a screen's dialog).
 *
 * Returns the ref for the dialog's element.
 */
export function useFocusTrap<T extends HTMLElement>({
  onEscape,
  initialFocus,
  active,
}: FocusTrapOptions = {}): RefObject<T | null> {
  const container = useRef<T>(null);
  const trap = useRef<FocusTrap | null>(null);
  const paneShown = usePaneShown();
  const holding = active ?? paneShown;
  const escape = useEffectEvent(() => onEscape?.());

  useEffect(() => {
    const element = container.current!;
    // Opened from the control that had the focus; a dialog that replaced another one gets the
    // focus back there too, since the closing one handed it on (see below) before this runs.
    const opener = document.activeElement;
    // The fallback when the dialog has no control to focus.
    if (!element.hasAttribute('tabindex')) element.tabIndex = -1;
    trap.current = createFocusTrap(element, {
      fallbackFocus: element,
      // A field the dialog names is focused below; otherwise the first control takes the focus.
      initialFocus: initialFocus ? false : undefined,
      escapeDeactivates: () => {
        escape();
        return false;
      },
      allowOutsideClick: true,
      returnFocusOnDeactivate: false,
      preventScroll: true,
    });
    return () => {
      trap.current?.deactivate();
      trap.current = null;
      if (focusLost() && canTakeFocus(opener)) opener.focus({ preventScroll: true });
    };
  }, [initialFocus]);

  useEffect(() => {
    const current = trap.current!;
    if (!holding) {
      current.deactivate();
      return;
    }
    current.activate();
    const field = initialFocus?.current;
    if (field && !container.current!.contains(document.activeElement)) {
      field.focus({ preventScroll: true });
    }
  }, [holding, initialFocus]);

  return container;
}
