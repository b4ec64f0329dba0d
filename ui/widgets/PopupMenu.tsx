import type { KeyboardEvent, ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useFocusTrap } from './useFocusTrap';
import './popupMenu.css';

/** Where the pop-up stands on the page, in the CSS terms of `position: fixed`. */
export type MenuPlacement = { left: number; bottom: number } | { right: number; top: number };

const MENU_MOVES: Record<string, (index: number, count: number) => number> = {
  ArrowDown: (index, count) => (index + 1) % count,
  ArrowUp: (index, count) => (index - 1 + count) % count,
  Home: () => 0,
  End: (_, count) => count - 1,
};

/**
 * A menu's pop-up with the transparent layer that closes it, both put on the page itself so the
 * layer covers the whole window. It takes the focus when it opens, the arrow keys move between
 * its enabled items, Escape closes it and the focus goes back to the menu button.
 */
export function PopupMenu({
  label,
  placement,
  onClose,
  children,
}: {
  label: string;
  placement: MenuPlacement;
  onClose: () => void;
  children: ReactNode;
}) {
  const menu = useFocusTrap<HTMLDivElement>({ onEscape: onClose, active: true });

  const move = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = MENU_MOVES[event.key];
    const items = [...event.currentTarget.querySelectorAll<HTMLElement>('[role=menuitem]:enabled')];
    if (!step || items.length === 0) return;
    event.preventDefault();
    const index = items.indexOf(document.activeElement as HTMLElement);
    items[step(Math.max(index, 0), items.length)].focus();
  };

  return createPortal(
    <>
      <div className="popup-menu-backdrop" data-testid="menu-backdrop" onClick={onClose} />
      <div
        ref={menu}
        className={`popup-menu animate-fade-in ${'top' in placement ? 'opens-down' : 'opens-up'}`}
        role="menu"
        aria-label={label}
        style={placement}
        onKeyDown={move}
      >
        {children}
      </div>
    </>,
    document.body,
  );
}
