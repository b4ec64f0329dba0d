import { avatarInitials, avatarPalette } from './avatarStyle';

/** A round avatar with a name's initials in its name-hashed colours. */
export function Avatar({ name, size, dark }: { name: string; size: 40 | 64; dark: boolean }) {
  return (
    <div className={`avatar avatar-${size}`} style={avatarPalette(name, dark)} aria-hidden="true">
      {avatarInitials(name)}
    </div>
  );
}
