import { Menu, Plus, Trash2 } from 'lucide-react';
import { useRef, useState } from 'react';
import { createPortal } from 'react-dom';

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
            <div className="dialer-menu animate-fade-in" role="menu" style={placement}>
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
            </div>
          </>,
          document.body,
        )}
    </>
  );
}
