import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const css = readFileSync(join(import.meta.dirname, 'theme.css'), 'utf8');

/** The custom properties set by the block of the given selector. */
function tokens(selector: string): Map<string, string> {
  const start = css.indexOf(`${selector} {`);
  const block = css.slice(start, css.indexOf('}', start));
  return new Map(
    [...block.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map(([, name, value]) => [name, value]),
  );
}

const channels = (hex: string) => [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));

describe.each([':root', '.dark'])('the %s colour tokens', (selector) => {
  const theme = new Map([...tokens(':root'), ...tokens(selector)]);

  it('give each "-rgb" token the channels of its colour', () => {
    const companions = [...theme.keys()].filter((name) => name.endsWith('-rgb'));
    expect(companions.length).toBeGreaterThanOrEqual(5);
    for (const name of companions) {
      const colour = theme.get(name.slice(0, -'-rgb'.length))!;
      expect(colour, name).toMatch(/^#[0-9a-f]{6}$/);
      expect(theme.get(name)!.split(' ').map(Number), name).toEqual(channels(colour));
    }
  });

  it.each(['primary', 'tertiary'])(
    'draw text on a %s tint as 70% of the role colour and 30% of the text colour',
    (role) => {
      const roleColour = channels(theme.get(`--android-${role}`)!);
      const text = channels(theme.get('--android-text')!);
      const mixed = channels(theme.get(`--on-tint-${role}`)!);
      // Rounded: within half a level of the exact mix (in tenths, to stay in whole numbers).
      mixed.forEach((level, i) =>
        expect(Math.abs(10 * level - (7 * roleColour[i] + 3 * text[i]))).toBeLessThanOrEqual(5),
      );
    },
  );
});
