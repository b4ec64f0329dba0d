import type { LucideIcon } from 'lucide-react';
import type { ReactNode, RefObject } from 'react';
import { Avatar } from './Avatar';
import { Dialog, DialogCloseButton } from './Dialog';

/**
 * A card on a dimmed, blurred backdrop that covers the screen's own area (the tab bar stays above
 * it). Detail dialogs fade in; forms appear at once. Escape closes it like its close button.
 */
export function DialogCard({
  label,
  fadeIn = false,
  initialFocus,
  onClose,
  children,
}: {
  label: string;
  fadeIn?: boolean;
  initialFocus?: RefObject<HTMLElement | null>;
  onClose: () => void;
  children: ReactNode;
}) {
  return (
    <Dialog
      backdropClassName={fadeIn ? 'dialog-backdrop animate-fade-in' : 'dialog-backdrop'}
      className="dialog-card"
      label={label}
      initialFocus={initialFocus}
      onClose={onClose}
    >
      <DialogCloseButton className="dialog-close" onClose={onClose} />
      {children}
    </Dialog>
  );
}

export type ActionTone = 'success' | 'primary' | 'tertiary';

/** A full-width dialog button in one colour role. */
export function DialogAction({
  icon: Icon,
  tone,
  onClick,
  children,
}: {
  icon: LucideIcon;
  tone: ActionTone;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <button type="button" className={`dialog-action is-${tone}`} onClick={onClick}>
      <Icon size={18} />
      {children}
    </button>
  );
}

/** The centred avatar and name at the top of a detail dialog, with detail lines beneath. */
export function DialogProfile({
  name,
  dark,
  children,
}: {
  name: string;
  dark: boolean;
  children: ReactNode;
}) {
  return (
    <div className="dialog-profile">
      <Avatar name={name} size={64} dark={dark} />
      <h2 className="dialog-name">{name}</h2>
      {children}
    </div>
  );
}
