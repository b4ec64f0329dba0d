import { describe, expect, it } from 'vitest';
import { asciiDigits, linkNumber } from './linkNumbers';

describe('linkNumber', () => {
  it.each([
    ['2002', '2002'],
    ['+1 555 0100', '+1 555 0100'],
    ['(555) 0100 ext.7', '555 0100 7'],
    ['*21#', '*21#'],
    ['  +1-555-0100  ', '+1-555-0100'],
    // Digits of other scripts: Arabic-Indic, Extended Arabic-Indic, Devanagari, Bengali, Thai.
    ['\u0661\u0662\u0663', '123'],
    ['\u06f0\u06f9', '09'],
    ['\u0967\u0968\u0969', '123'],
    ['+\u09ee\u09ee\u09e6 \u09e7\u09ed\u09e7\u09e7', '+880 1711'],
    ['\u0e52\u0e50\u0e50\u0e52', '2002'],
    // Full-width digits and signs, and mathematical digits, through NFKC.
    ['\uff11\uff12\uff13', '123'],
    ['\uff0b\uff18\uff18\uff10\uff0a\uff03', '+880*#'],
    ['\u{1d7cf}\u{1d7d0}\u{1d7f0}', '124'],
    // White space other than the plain space is dropped, before NFKC could make it a space.
    ['12\t34', '1234'],
    ['12\u202834', '1234'],
    ['12\u300034', '1234'],
    ['12\u00a034\n', '1234'],
    ['1   2', '1 2'],
    // Invisible and direction marks, letters and punctuation go.
    ['\u202e2002\u200b', '2002'],
    ['call 2002 now!', '2002'],
    // Nothing left to dial.
    ['alice', ''],
    ['+ - ', ''],
    ['\u3000\t', ''],
    ['', ''],
    [undefined, ''],
    [2002, ''],
  ])('%j gives %j', (target, number) => {
    expect(linkNumber(target)).toBe(number);
  });
});

describe('asciiDigits', () => {
  // The digits of each decimal numbering system the platform's ICU knows, written by ICU itself.
  const systems = Intl.supportedValuesOf('numberingSystem').flatMap((system) => {
    const written = new Intl.NumberFormat(`en-u-nu-${system}`, { useGrouping: false }).format(
      1234567890,
    );
    return /^\p{Nd}{10}$/u.test(written) ? [[system, written]] : [];
  });

  it('reads dozens of scripts', () => {
    expect(systems.length).toBeGreaterThan(50);
  });

  it.each(systems)('reads the %s digits %s as 1234567890', (_system, written) => {
    expect(asciiDigits(written)).toBe('1234567890');
  });
});
