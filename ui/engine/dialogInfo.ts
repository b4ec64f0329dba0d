// The body of a dialog notification (RFC 4235, application/dialog-info+xml), reduced to what a
// lamp shows: idle, ringing or busy, and the identifiers of a ringing call.
import type { LineState, RingingCall } from './presenceStore';

const RINGING_STATES = new Set(['trying', 'proceeding', 'early']);

/** The child element `name` of `parent`, in any namespace. */
function child(parent: Element, name: string): Element | undefined {
  return Array.from(parent.children).find((element) => element.localName === name);
}

/** The caller's address: the dialog's remote identity, a SIP URI. */
function callerOf(dialog: Element): string | undefined {
  const remote = child(dialog, 'remote');
  const identity = remote && child(remote, 'identity');
  return identity?.textContent?.trim() || undefined;
}

function ringingCall(dialog: Element): RingingCall | null {
  const callId = dialog.getAttribute('call-id');
  const localTag = dialog.getAttribute('local-tag');
  const remoteTag = dialog.getAttribute('remote-tag');
  const caller = callerOf(dialog);
  return callId && localTag && remoteTag && caller ? { callId, localTag, remoteTag, caller } : null;
}

/**
 * The line state a dialog-info document describes, or null when the text is not one. A dialog
 * ringing towards the line makes it "ringing" (a pickup target), whatever else it has; otherwise
 * any live dialog (confirmed, or ringing out from it) makes it "busy"; otherwise it is "idle".
 */
export function parseDialogInfo(xml: string): LineState | null {
  const document = new DOMParser().parseFromString(xml, 'application/xml');
  const root = document.documentElement;
  if (root.localName !== 'dialog-info' || root.getElementsByTagName('parsererror').length > 0) {
    return null;
  }
  let busy = false;
  for (const dialog of Array.from(root.children).filter((e) => e.localName === 'dialog')) {
    const state = child(dialog, 'state')?.textContent?.trim().toLowerCase() ?? '';
    if (state === 'terminated') continue;
    if (RINGING_STATES.has(state) && dialog.getAttribute('direction') === 'recipient') {
      return { status: 'ringing', ringing: ringingCall(dialog) };
    }
    if (state === 'confirmed' || RINGING_STATES.has(state)) busy = true;
  }
  return { status: busy ? 'busy' : 'idle', ringing: null };
}
