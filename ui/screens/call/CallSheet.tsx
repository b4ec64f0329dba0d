import type { LucideIcon } from 'lucide-react';
import type { ReactNode, RefObject } from 'react';
import { Dialog, DialogCloseButton } from '../../widgets/Dialog';

/**
 * A card over the Call screen with its icon, title and close button: the call's notes, its audio,
 * and the number of a call to add. It holds the keyboard while `active`; Escape closes it.
 */
export function CallSheet({
  title,
  titleId,
  icon: Icon,
  className,
  active = true,
  initialFocus,
  onClose,
  onSubmit,
  children,
}: {
  title: string;
  titleId: string;
  icon: LucideIcon;
  /** Beside the card's own class. */
  className?: string;
  active?: boolean;
  initialFocus?: RefObject<HTMLElement | null>;
  onClose: () => void;
  onSubmit?: () => void;
  children: ReactNode;
}) {
  return (
    <Dialog
      backdropClassName="notes-backdrop animate-fade-in"
      className={className ? `notes-card ${className}` : 'notes-card'}
      labelledBy={titleId}
      initialFocus={initialFocus}
      active={active}
      onClose={onClose}
      onSubmit={onSubmit}
    >
      <div className="notes-header">
        <Icon size={18} aria-hidden="true" className="notes-icon" />
        <h2 id={titleId}>{title}</h2>
        <DialogCloseButton className="icon-button" onClose={onClose} />
      </div>
      {children}
    </Dialog>
  );
}
