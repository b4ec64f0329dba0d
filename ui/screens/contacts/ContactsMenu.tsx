import { Download, EllipsisVertical, Upload } from 'lucide-react';
import { useRef, useState } from 'react';
import { PopupMenu, type MenuPlacement } from '../../widgets/PopupMenu';

/** The Contacts header's menu button and its pop-up, which opens downwards at its right edge. */
export function ContactsMenu({
  canExport,
  onImport,
  onExport,
}: {
  canExport: boolean;
  onImport: () => void;
  onExport: () => void;
}) {
  const buttonRef = useRef<HTMLButtonElement>(null);
  const [placement, setPlacement] = useState<MenuPlacement | null>(null);

  const toggle = () => {
    const rect = buttonRef.current?.getBoundingClientRect();
    if (placement || !rect) setPlacement(null);
    else setPlacement({ right: window.innerWidth - rect.right, top: rect.bottom + 8 });
  };
  const choose = (action: () => void) => () => {
    setPlacement(null);
    action();
  };

  return (
    <>
      <button
        ref={buttonRef}
        type="button"
        className="round-icon-button"
        aria-label="Contacts menu"
        aria-haspopup="menu"
        aria-expanded={placement !== null}
        onClick={toggle}
      >
        <EllipsisVertical size={20} aria-hidden="true" />
      </button>
      {placement && (
        <PopupMenu label="Contacts menu" placement={placement} onClose={() => setPlacement(null)}>
          <button
            type="button"
            role="menuitem"
            className="popup-menu-item"
            onClick={choose(onImport)}
          >
            <Upload size={18} aria-hidden="true" />
            Import
          </button>
          <button
            type="button"
            role="menuitem"
            className="popup-menu-item"
            disabled={!canExport}
            onClick={choose(onExport)}
          >
            <Download size={18} aria-hidden="true" />
            Export
          </button>
        </PopupMenu>
      )}
    </>
  );
}
