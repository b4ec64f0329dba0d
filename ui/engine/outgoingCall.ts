import { Inviter, UserAgent, type Session } from 'sip.js';
import { endReasonForStatus } from './callHealth';
import { AUDIO_OPTIONS } from './callMedia';
import type { CallEndReason } from './types';

// The INVITE of an outgoing call.

export interface OutgoingInvite {
  inviter: Inviter;
  /** Settles once the INVITE left (or could not). */
  invited: Promise<void>;
}

/**
 * Makes the session for `dialled` at `domain`, lets `prepare` follow it, and sends the INVITE with
 * `extraHeaders` (whole header lines). `onRefused` hears the reason a final answer gives for
 * turning the call away. Throws when the target address cannot be formed or the session cannot be
 * made.
 */
export function inviteNumber(
  userAgent: UserAgent,
  domain: string,
  dialled: string,
  prepare: (session: Session) => void,
  onRefused: (reason: CallEndReason) => void,
  extraHeaders: readonly string[] = [],
): OutgoingInvite {
  // "#" is not allowed as-is in the user part of a SIP address; service codes need it escaped.
  const user = dialled.replaceAll('#', '%23');
  const target = UserAgent.makeURI(`sip:${user}@${domain}`);
  if (!target) throw new Error('Invalid target URI');
  const inviter = new Inviter(userAgent, target, {
    sessionDescriptionHandlerOptions: AUDIO_OPTIONS,
    extraHeaders: [...extraHeaders],
  });
  prepare(inviter);
  // Any answer beyond 100 Trying means the call reached a phone, which tells a callee's 480
  // (declined) from the network's (nobody there).
  let reached = false;
  const invited = inviter.invite({
    requestDelegate: {
      onProgress: ({ message }) => {
        reached ||= (message.statusCode ?? 0) > 100;
      },
      onReject: ({ message }) => {
        const reason = endReasonForStatus(message.statusCode ?? 0, reached);
        if (reason) onRefused(reason);
      },
    },
  });
  return { inviter, invited: invited.then(() => undefined) };
}
