// The body of a message-summary notification (RFC 3842): whether messages wait, and how many new
// and old voice messages there are.

export interface VoicemailStatus {
  waiting: boolean;
  /** New voice messages; null when the body gives no Voice-Message count. */
  newMessages: number | null;
  oldMessages: number | null;
}

const VOICE_COUNTS = /^(\d{1,6})\s*\/\s*(\d{1,6})(?:\s*\(\s*\d{1,6}\s*\/\s*\d{1,6}\s*\))?$/;
/** A larger body is refused unread: a summary takes a few lines. */
export const MAX_SUMMARY_LENGTH = 8 * 1024;

export interface MessageSummary extends VoicemailStatus {
  /** The account the summary is for (Message-Account), when it names one. */
  account: string | undefined;
}

/**
 * Reads an application/simple-message-summary body. Header names are matched without regard to
 * case and lines may end in CRLF or LF. A body without a readable "Messages-Waiting" is not a
 * summary (null), nor is one over `MAX_SUMMARY_LENGTH`; an unreadable Voice-Message line only
 * leaves the counts unknown.
 */
export function parseMessageSummary(body: string): MessageSummary | null {
  if (body.length > MAX_SUMMARY_LENGTH) return null;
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
    account: fields.get('message-account') || undefined,
  };
}

/** The user and host of a SIP address, in a form two spellings of one account share. */
function accountKey(address: string): string | undefined {
  const match = /^<?sips?:([^@;>?]+)@([^;>?:]+)/i.exec(address.trim());
  return match ? `${match[1]}@${match[2].toLowerCase()}` : undefined;
}

/** Whether a summary's Message-Account names `account` (a summary naming none is ours). */
export function isForAccount(summary: MessageSummary, account: string): boolean {
  return summary.account === undefined || accountKey(summary.account) === accountKey(account);
}
