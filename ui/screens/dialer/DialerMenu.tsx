import { Menu, Plus, Trash2 } from 'lucide-react';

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
  return (
    <div className="dialer-menu-anchor">
      <button
        type="button"
        className="dialer-side-button"
        aria-label="Menu"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={onToggle}
      >
        <Menu size={24} aria-hidden="true" />
      </button>
      {open && (
        <>
          <div className="dialer-menu-backdrop" data-testid="menu-backdrop" onClick={onClose} />
          <div className="dialer-menu animate-fade-in" role="menu">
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
        </>
      )}
    </div>
  );
}
