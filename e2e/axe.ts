// axe-core over the page as it stands: the serious and critical findings, less the contrast of
// text drawn in the theme's own colour tokens on the theme's own surfaces, which the look keeps.
import AxeBuilder from '@axe-core/playwright';
import type { Page } from 'playwright-core';

/**
 * Token pairs (text on background, as axe reports them) that fall short of 4.5:1 and stay, each
 * with where it shows. Any other colour pair below 4.5:1 is a fault.
 */
export const THEME_TOKEN_PAIRS: Record<string, string> = {
  // Light theme
  '#1a73e8 on #f8fafc': 'primary on the page background (4.31): call status, sent DTMF digits',
  '#1a73e8 on #f1f3f4': 'primary on surface variant (4.05): the "Call Notes" caption in Recents',
  '#34a853 on #ffffff': 'success on surface (3.06): the "Connected" registration status card',
  '#ffffff on #34a853': 'white on success (3.06): "Call Number"',
  // Dark theme
  '#3b82f6 on #1e293b':
    'primary on surface (3.98): selected tab, call durations, Settings headings, links, theme choice',
  '#3b82f6 on #334155': 'primary on surface variant (2.82): the "Call Notes" caption in Recents',
  '#94a3b8 on #334155': 'secondary text on surface variant (4.04): read-only fields, theme choices',
  '#ef4444 on #1e293b': 'tertiary on surface (3.89): missed calls, "Clear Dialer", scanner "Close"',
  '#ffffff on #22c55e': 'white on success (2.28): "Call Number"',
  '#ffffff on #3b82f6':
    'white on primary (3.68): submit buttons, "Done", outgoing suggestion avatar',
  '#ffffff on #ef4444': 'white on tertiary (3.76): missed-call suggestion avatar',
};

/**
 * The initials in the avatar palette of the Contacts screen (its colours are the palette's own, by
 * name hash): decorative, hidden from screen readers, with the name written beside them.
 */
const DECORATIVE_TEXT = 'class="avatar ';

interface ContrastData {
  fgColor?: string;
  bgColor?: string;
  contrastRatio?: number;
}

/** "rule: element (detail)" for each serious or critical finding not excused above. */
export async function accessibilityFaults(page: Page): Promise<string[]> {
  const { violations } = await new AxeBuilder({ page })
    .options({ resultTypes: ['violations'] })
    .analyze();
  const faults: string[] = [];
  for (const violation of violations) {
    if (violation.impact !== 'serious' && violation.impact !== 'critical') continue;
    for (const node of violation.nodes) {
      const data = (node.any[0]?.data ?? {}) as ContrastData;
      const pair = `${data.fgColor} on ${data.bgColor}`;
      if (violation.id === 'color-contrast') {
        if (pair in THEME_TOKEN_PAIRS || node.html.includes(DECORATIVE_TEXT)) {
          if (process.env.AXE_LIST_EXCUSED)
            console.log(`excused: ${pair} ${node.target.join(' ')}`);
          continue;
        }
      }
      const detail = violation.id === 'color-contrast' ? `${pair} ${data.contrastRatio}` : '';
      faults.push(`${violation.id}: ${node.target.join(' ')} ${detail}`.trim());
    }
  }
  return faults;
}
