// A phone on a mock account that shows every presence state at once: two new voicemails, three
// watched lines (ringing, on a call, idle) and the note that the PBX offers no line status. There is
// no PBX behind a mock account, so what one would notify is put into the engine's presence store.
import type { Page } from 'playwright-core';

/** Local storage for the phone: the seed contacts 2, 3 and 4 watched, "*97" for voicemail. */
export const PRESENCE_STORAGE = {
  sip_watched_lines: JSON.stringify(['2', '3', '4']),
  sip_voicemail_number: '*97',
};

export async function showPresenceSample(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Connected' }).waitFor({ timeout: 10_000 });
  await page.evaluate(() =>
    window.__talveraEngine!.presence.store.update({
      voicemail: { waiting: true, newMessages: 2, oldMessages: 1 },
      lines: {
        '2': { status: 'ringing', ringing: null },
        '3': { status: 'busy', ringing: null },
        '4': { status: 'idle', ringing: null },
      },
      lineStatusUnavailable: true,
    }),
  );
}
