import { Menu, Plus, Trash2 } from 'lucide-react';
import { useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useFocusTrap } from '../../widgets/useFocusTrap';

interface MenuPlacement {
  left: number;
  bottom: number;
}

/**
 * The Dialer's menu button and its pop-up. The pop-up and the transparent layer that closes it
 * are put on the page itself, so the layer covers the whole window and not just the tab strip.
 */
export function DialerMenu({
  open,
  onToggle,
  onClose,
  canAddContact,
  canClear,
  onAddContact,
  onClear,
}: {
  open: boolean;
  onToggle: () => void;
  onClose: () => void;
  canAddContact: boolean;
  canClear: boolean;
  onAddContact: () => void;
  onClear: () => void;
}) {
  const buttonRef = useRef<HTMLButtonElement>(null);
  const [placement, setPlacement] = useState<MenuPlacement>({ left: 0, bottom: 0 });

  const toggle = () => {
    const rect = buttonRef.current?.getBoundingClientRect();
    // Opens upwards, 8 px above the button, aligned with its left edge.
    if (rect) setPlacement({ left: rect.left, bottom: window.innerHeight - rect.top + 8 });
    onToggle();
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className="dialer-side-button"
        aria-label="Menu"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={toggle}
      >
        <Menu size={24} aria-hidden="true" />
      </button>
      {open &&
        createPortal(
          <>
            <div className="dialer-menu-backdrop" data-testid="menu-backdrop" onClick={onClose} />
            <MenuPopup placement={placement} onClose={onClose}>
              <button
                type="button"
                role="menuitem"
                className="dialer-menu-item"
                disabled={!canAddContact}
                onClick={onAddContact}
              >
                <Plus size={18} aria-hidden="true" />
                Add to Contacts
              </button>
              <button
                type="button"
                role="menuitem"
                className="dialer-menu-item dialer-menu-item-danger"
                disabled={!canClear}
                onClick={onClear}
              >
                <Trash2 size={18} aria-hidden="true" />
                Clear Dialer
              </button>
            </MenuPopup>
          </>,
          document.body,
        )}
    </>
  );
}

const MENU_MOVES: Record<string, (index: number, count: number) => number> = {
  ArrowDown: (index, count) => (index + 1) % count,
  ArrowUp: (index, count) => (index - 1 + count) % count,
  Home: () => 0,
  End: (_, count) => count - 1,
};

/**
 * The pop-up itself: it takes the focus when it opens, the arrow keys move between its enabled
 * items, Escape closes it and the focus goes back to the menu button.
 */
function MenuPopup({
  placement,
  onClose,
  children,
}: {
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

  return (
    <div
      ref={menu}
      className="dialer-menu animate-fade-in"
      role="menu"
      aria-label="Menu"
      style={placement}
      onKeyDown={move}
    >
      {children}
    </div>
  );
}
