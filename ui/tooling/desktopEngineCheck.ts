import type { Plugin } from 'vite';

/**
 * CSS that the desktop host's web engine (Qt WebEngine 6.4, which is Chromium 102) does not know
 * and the build cannot lower. Chromium drops a declaration or rule using it without a word, so the
 * desktop app would look unlike the browser it was checked in.
 */
const TOO_NEW: readonly { feature: string; pattern: RegExp }[] = [
  { feature: 'color-mix()', pattern: /\bcolor-mix\(/i },
  { feature: 'light-dark()', pattern: /\blight-dark\(/i },
  {
    feature: 'relative colours',
    pattern: /\b(?:rgba?|hsla?|hwb|lab|lch|oklab|oklch|color)\(\s*from\s/i,
  },
  { feature: ':has()', pattern: /:has\(/i },
  { feature: '@container', pattern: /@container\b/i },
  { feature: '@scope', pattern: /@scope\b/i },
  { feature: '@starting-style', pattern: /@starting-style\b/i },
  { feature: 'small, large and dynamic viewport units', pattern: /\d[sld]v(?:h|w|i|b|min|max)\b/i },
  { feature: 'container units', pattern: /\dcq(?:w|h|i|b|min|max)\b/i },
  { feature: 'text-wrap', pattern: /\btext-wrap\s*:/i },
  { feature: 'subgrid', pattern: /\bsubgrid\b/i },
];

/** The features of TOO_NEW that the text uses. */
export function tooNewForDesktop(text: string): string[] {
  return TOO_NEW.filter(({ pattern }) => pattern.test(text)).map(({ feature }) => feature);
}

/**
 * Fails the build when an emitted style sheet or script (inline styles live in scripts) uses CSS
 * the desktop host's engine lacks.
 */
export function desktopEngineCheck(): Plugin {
  return {
    name: 'desktop-engine-check',
    apply: 'build',
    enforce: 'post',
    generateBundle(_options, bundle) {
      for (const file of Object.values(bundle)) {
        const text =
          file.type === 'chunk' ? file.code : file.fileName.endsWith('.css') ? file.source : '';
        const found = tooNewForDesktop(String(text));
        if (found.length) {
          this.error(
            `${file.fileName} uses ${found.join(', ')}, which the desktop host's Chromium 102 drops`,
          );
        }
      }
    },
  };
}
