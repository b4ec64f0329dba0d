import { Menu, Plus, Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { PopupMenu, type MenuPlacement } from '../../widgets/PopupMenu';

/** The Dialer's menu button and its pop-up, which opens upwards. */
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
      {open && (
        <PopupMenu label="Menu" placement={placement} onClose={onClose}>
          <button
            type="button"
            role="menuitem"
            className="popup-menu-item"
            disabled={!canAddContact}
            onClick={onAddContact}
          >
            <Plus size={18} aria-hidden="true" />
            Add to Contacts
          </button>
          <button
            type="button"
            role="menuitem"
            className="popup-menu-item popup-menu-item-danger"
            disabled={!canClear}
            onClick={onClear}
          >
            <Trash2 size={18} aria-hidden="true" />
            Clear Dialer
          </button>
        </PopupMenu>
      )}
    </>
  );
}
