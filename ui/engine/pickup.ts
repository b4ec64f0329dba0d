import type { Invitation } from 'sip.js';
import type { LineState } from './presenceStore';

// Taking a call that rings at a colleague's watched line: an INVITE to the caller that replaces the
// ringing call (RFC 3891, early-only so that it never takes over an answered one), or the PBX's
// pickup code followed by the colleague's extension.

/** The call that picks up: the number to dial and the header lines its INVITE carries. */
export interface PickupDial {
  number: string;
  extraHeaders: string[];
}

/** The user part of a SIP address: the caller's number on our PBX. */
function userOf(address: string): string | undefined {
  return /^sips?:([^@;?]+)@/i.exec(address.trim())?.[1];
}

/**
 * How to pick up the call ringing at `line` (the line of `extension`): by Replaces when its
 * notification named the ringing dialog and its caller, else by `pickupCode` when one is set; null
 * when the line does not ring or neither way is open.
 */
export function pickupDial(
  line: LineState | undefined,
  extension: string,
  pickupCode: string,
): PickupDial | null {
  if (line?.status !== 'ringing') return null;
  const ringing = line.ringing;
  const caller = ringing && userOf(ringing.caller);
  if (ringing && caller) {
    // Replaces names the dialog as the caller, who receives it, knows it: its tag is the to-tag.
    const { callId, localTag, remoteTag } = ringing;
    const replaces = `Replaces: ${callId};to-tag=${remoteTag};from-tag=${localTag};early-only`;
    return { number: caller, extraHeaders: [replaces] };
  }
  return pickupCode ? { number: pickupCode + extension.trim(), extraHeaders: [] } : null;
}

/** Whether an INVITE with Replaces asks only for a call still ringing: a pickup, not a takeover. */
export const asksForEarlyDialog = (invitation: Invitation) =>
  /;\s*early-only\b/i.test(invitation.request.getHeader('Replaces') ?? '');
