import type { HTMLAttributes, KeyboardEvent } from 'react';

/**
 * Props for a list card that opens on a click anywhere outside its own buttons, and from the
 * keyboard with Enter or Space while the card itself has the focus.
 */
export function openableCard(onOpen: () => void): HTMLAttributes<HTMLElement> {
  return {
    tabIndex: 0,
    onClick: onOpen,
    onKeyDown: (event: KeyboardEvent<HTMLElement>) => {
      if (event.target !== event.currentTarget) return;
      if (event.key !== 'Enter' && event.key !== ' ') return;
      event.preventDefault();
      onOpen();
    },
  };
}
