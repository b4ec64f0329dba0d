import { Delete, Trash2, type LucideIcon } from 'lucide-react';

interface EditButtonProps {
  className: string;
  iconSize: number;
  onClick: () => void;
}

function EditButton({
  label,
  icon: Icon,
  className,
  iconSize,
  onClick,
}: EditButtonProps & { label: string; icon: LucideIcon }) {
  return (
    <button type="button" className={className} title={label} aria-label={label} onClick={onClick}>
      <Icon size={iconSize} aria-hidden="true" />
    </button>
  );
}

/** Empties a typed number or the digits sent in a call. */
export function ClearAllButton(props: EditButtonProps) {
  return <EditButton label="Clear all" icon={Trash2} {...props} />;
}

/** Removes one character of a typed number or of the digits sent in a call. */
export function BackspaceButton(props: EditButtonProps) {
  return <EditButton label="Backspace" icon={Delete} {...props} />;
}
