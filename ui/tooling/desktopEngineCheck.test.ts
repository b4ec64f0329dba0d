import { describe, expect, it } from 'vitest';
import { tooNewForDesktop } from './desktopEngineCheck';

describe('tooNewForDesktop', () => {
  it.each([
    ['.a{background:color-mix(in srgb,var(--x) 14%,transparent)}', ['color-mix()']],
    ['.a{color:light-dark(#fff,#000)}', ['light-dark()']],
    ['.a{color:rgb(from var(--x) r g b / 50%)}', ['relative colours']],
    ['.card:has(.open:focus-visible){outline:2px solid}', [':has()']],
    ['@container (min-width:400px){.a{gap:0}}', ['@container']],
    ['.a{height:100dvh}.b{min-height:50svh}', ['small, large and dynamic viewport units']],
    ['.a{width:50cqw}', ['container units']],
    ['.a{text-wrap:balance;grid-template-rows:subgrid}', ['text-wrap', 'subgrid']],
    ['s.style.background=`color-mix(in srgb, var(${c}) 8%, transparent)`', ['color-mix()']],
  ])('finds what Chromium 102 drops in %s', (text, features) => {
    expect(tooNewForDesktop(text)).toEqual(features);
  });

  it('passes what Chromium 102 draws', () => {
    const css =
      '.a{background:rgb(var(--android-success-rgb) / 14%);height:100vh;inset:0}' +
      '.b:not(:disabled):focus-visible:after{outline:2px solid var(--android-primary)}' +
      '@media (min-width:48rem){.c{aspect-ratio:1;gap:8px}}.d{content:"has hasty text"}';
    expect(tooNewForDesktop(css)).toEqual([]);
  });
});
