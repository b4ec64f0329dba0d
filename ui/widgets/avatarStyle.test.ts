import { describe, expect, it } from 'vitest';
import { avatarInitials, avatarPalette } from './avatarStyle';

describe('avatarInitials', () => {
  it.each([
    ['PC Zovuzudod', 'PZ'],
    ['NEW APP WEB', 'NA'],
    ['jane mary doe', 'JM'],
    ['Mobile', 'M'],
    ['  spaced   out ', 'SO'],
    ['', ''],
  ])('%j gives %j', (name, initials) => {
    expect(avatarInitials(name)).toBe(initials);
  });
});

describe('avatarPalette', () => {
  // Code-unit sums: "PC Zovuzudod" 1165 (index 1), "Mobile Zovuzudod" 1618 (index 4),
  // "PC Micro SIP" 953 (index 5), "" 0 (index 0).
  it.each([
    ['PC Zovuzudod', 240],
    ['Mobile Zovuzudod', 160],
    ['PC Micro SIP', 40],
    ['', 200],
  ])('%j takes hue %i in both themes', (name, hue) => {
    expect(avatarPalette(name, true)).toEqual({
      backgroundColor: `hsl(${hue}, 40%, 25%)`,
      color: `hsl(${hue}, 80%, 85%)`,
      border: `1px solid hsl(${hue}, 40%, 35%)`,
    });
    expect(avatarPalette(name, false)).toEqual({
      backgroundColor: `hsl(${hue}, 70%, 90%)`,
      color: `hsl(${hue}, 80%, 35%)`,
      border: `1px solid hsl(${hue}, 70%, 80%)`,
    });
  });
});
