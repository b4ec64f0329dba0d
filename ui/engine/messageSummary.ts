// The body of a message-summary notification (RFC 3842): whether messages wait, and how many new
// and old voice messages there are.

export interface VoicemailStatus {
  waiting: boolean;
  /** New voice messages; null when the body gives no Voice-Message count. */
  newMessages: number | null;
  oldMessages: number | null;
}

const VOICE_COUNTS = /^(\d+)\s*\/\s*(\d+)(?:\s*\(\s*\d+\s*\/\s*\d+\s*\))?$/;

/**
 * Reads an application/simple-message-summary body. Header names are matched without regard to
 * case and lines may end in CRLF or LF. A body without a readable "Messages-Waiting" is not a
 * summary (null); an unreadable Voice-Message line only leaves the counts unknown.
 */
export function parseMessageSummary(body: string): VoicemailStatus | null {
  const fields = new Map<string, string>();
  for (const line of body.split(/\r?\n/)) {
    const colon = line.indexOf(':');
    if (colon <= 0) continue;
    const name = line.slice(0, colon).trim().toLowerCase();
    if (!fields.has(name)) fields.set(name, line.slice(colon + 1).trim());
  }
  const waiting = fields.get('messages-waiting')?.toLowerCase();
  if (waiting !== 'yes' && waiting !== 'no') return null;
  const counts = VOICE_COUNTS.exec(fields.get('voice-message') ?? '');
  return {
    waiting: waiting === 'yes',
    newMessages: counts ? Number(counts[1]) : null,
    oldMessages: counts ? Number(counts[2]) : null,
  };
}
