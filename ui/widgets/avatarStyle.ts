// Initials and name-hashed colours of the round contact avatars (Contacts, Recents, Call screen).

/** First letters of the first two space-separated words, upper-cased: "Jane van Doe" gives "JV". */
export function avatarInitials(name: string): string {
  return name
    .split(' ')
    .map((word) => word.charAt(0))
    .join('')
    .slice(0, 2)
    .toUpperCase();
}

export interface AvatarPalette {
  backgroundColor: string;
  color: string;
  border: string;
}

const AVATAR_HUES = [200, 240, 280, 320, 160, 40];

/** Colours of a name's avatar: the hue comes from the sum of the name's UTF-16 code units. */
export function avatarPalette(name: string, dark: boolean): AvatarPalette {
  let sum = 0;
  for (let i = 0; i < name.length; i++) sum += name.charCodeAt(i);
  const hue = AVATAR_HUES[sum % AVATAR_HUES.length];
  return dark
    ? {
        backgroundColor: `hsl(${hue}, 40%, 25%)`,
        color: `hsl(${hue}, 80%, 85%)`,
        border: `1px solid hsl(${hue}, 40%, 35%)`,
      }
    : {
        backgroundColor: `hsl(${hue}, 70%, 90%)`,
        color: `hsl(${hue}, 80%, 35%)`,
        border: `1px solid hsl(${hue}, 70%, 80%)`,
      };
}
