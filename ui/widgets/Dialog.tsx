import { X } from 'lucide-react';
import type { FormEvent, ReactNode, RefObject } from 'react';
import { useFocusTrap } from './useFocusTrap';

/**
 * A modal card on a backdrop. While open it holds the keyboard (see `useFocusTrap`): the focus
 * moves in, Tab stays inside, Escape runs `onClose`, and on close the focus goes back to the
 * control that opened it. Each dialog keeps its own look through its class names.
 */
export function Dialog({
  backdropClassName,
  className,
  role = 'dialog',
  label,
  labelledBy,
  describedBy,
  initialFocus,
  active,
  onClose,
  onSubmit,
  children,
}: {
  backdropClassName: string;
  className: string;
  /** "alertdialog" for a question that must be answered; Escape then gives the refusing answer. */
  role?: 'dialog' | 'alertdialog';
  label?: string;
  labelledBy?: string;
  describedBy?: string;
  initialFocus?: RefObject<HTMLElement | null>;
  /** Whether it holds the keyboard; by default while its pane is in view. */
  active?: boolean;
  /** What Escape and the close button do. */
  onClose: () => void;
  /** Makes the card a form, submitted by its submit button or Enter in a field. */
  onSubmit?: () => void;
  children: ReactNode;
}) {
  // One element type for the trap: the card is a form or a plain block.
  const card = useFocusTrap<HTMLFormElement & HTMLDivElement>({
    onEscape: onClose,
    initialFocus,
    active,
  });
  const Card = onSubmit ? 'form' : 'div';
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit?.();
  };
  return (
    <div className={backdropClassName}>
      <Card
        ref={card}
        className={className}
        role={role}
        aria-modal="true"
        aria-label={label}
        aria-labelledby={labelledBy}
        aria-describedby={describedBy}
        onSubmit={onSubmit && submit}
      >
        {children}
      </Card>
    </div>
  );
}

/** A dialog's close button: an ✕ by default, named "Close" for assistive technology. */
export function DialogCloseButton({
  className,
  onClose,
  children = <X size={20} aria-hidden="true" />,
}: {
  className: string;
  onClose: () => void;
  children?: ReactNode;
}) {
  return (
    <button type="button" className={className} aria-label="Close" onClick={onClose}>
      {children}
    </button>
  );
}
