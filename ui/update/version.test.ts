import { describe, expect, it } from 'vitest';
import { isNewerVersion } from './version';

describe('isNewerVersion against 1.5.1', () => {
  it.each([
    ['1.5.2', true],
    ['v1.6', true],
    ['1.10.0', true],
    ['2', true],
    ['1.5.1', false],
    ['1.5.1.0', false],
    ['1.5', false],
    ['1.5.1-beta', false],
    ['V2.0', false],
    ['1.5.0.9', false],
    ['', false],
    ['1..9', false],
  ])('%s → %s', (candidate, newer) => {
    expect(isNewerVersion(candidate, '1.5.1')).toBe(newer);
  });

  it('strips the lower-case v from the current version too', () => {
    expect(isNewerVersion('1.5.2', 'v1.5.1')).toBe(true);
    expect(isNewerVersion('1.5.1', 'v1.5.1')).toBe(false);
  });
});
