// The body of a dialog notification (RFC 4235, application/dialog-info+xml), reduced to what a
// lamp and Pick Up need: each dialog's state and direction, and the checked identifiers of a call
// ringing in. The body comes from the network: it is bounded in size, may not declare a DTD or
// entities, and every identifier must fit its SIP grammar or is left out.
import type { LineState, RingingCall } from './presenceStore';
import { isCallId, isSipToken, isSipUserUri } from './sipGrammar';

/** A larger body is refused unread: a line's few dialogs take a small fraction of it. */
export const MAX_DIALOG_INFO_LENGTH = 32 * 1024;
/** Dialogs kept per document; a line has a handful, more is a fault or an attack. */
export const MAX_DIALOGS = 32;

const RINGING_STATES = new Set(['trying', 'proceeding', 'early']);
const LIVE_STATES = new Set([...RINGING_STATES, 'confirmed']);

export interface DialogEntry {
  id: string;
  /** trying, proceeding, early, confirmed or terminated. */
  state: string;
  /** A call ringing towards the line, with its identifiers when they were given and fit. */
  ringingIn: boolean;
  ringing: RingingCall | null;
}

export interface DialogInfoDocument {
  version: number;
  /** Full state replaces what is known; partial state changes only the dialogs it names. */
  full: boolean;
  dialogs: DialogEntry[];
}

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
  const callId = dialog.getAttribute('call-id') ?? '';
  const localTag = dialog.getAttribute('local-tag') ?? '';
  const remoteTag = dialog.getAttribute('remote-tag') ?? '';
  const caller = callerOf(dialog) ?? '';
  const fits =
    isCallId(callId) && isSipToken(localTag) && isSipToken(remoteTag) && isSipUserUri(caller);
  return fits ? { callId, localTag, remoteTag, caller } : null;
}

function dialogEntry(dialog: Element): DialogEntry | null {
  const id = dialog.getAttribute('id') ?? '';
  if (!id || id.length > 256) return null;
  const state = child(dialog, 'state')?.textContent?.trim().toLowerCase() ?? '';
  if (state !== 'terminated' && !LIVE_STATES.has(state)) return null;
  const ringingIn = RINGING_STATES.has(state) && dialog.getAttribute('direction') === 'recipient';
  return { id, state, ringingIn, ringing: ringingIn ? ringingCall(dialog) : null };
}

/** The document a body holds, or null when it is none, too large, or declares a DTD. */
export function parseDialogInfo(xml: string): DialogInfoDocument | null {
  if (xml.length > MAX_DIALOG_INFO_LENGTH || /<!DOCTYPE|<!ENTITY/i.test(xml)) return null;
  const document = new DOMParser().parseFromString(xml, 'application/xml');
  const root = document.documentElement;
  if (root.localName !== 'dialog-info' || root.getElementsByTagName('parsererror').length > 0) {
    return null;
  }
  const version = root.getAttribute('version') ?? '';
  if (!/^\d{1,10}$/.test(version)) return null;
  const dialogs = Array.from(root.children)
    .filter((element) => element.localName === 'dialog')
    .slice(0, MAX_DIALOGS)
    .flatMap((element) => dialogEntry(element) ?? []);
  return { version: Number(version), full: root.getAttribute('state') !== 'partial', dialogs };
}

/**
 * The lamp of a line with these live dialogs: the busiest wins. A call ringing in makes it
 * "ringing" (a pickup target), whatever else it has; otherwise any live dialog (confirmed, or
 * ringing out from it) makes it "busy"; otherwise it is "idle".
 */
export function lineStateOf(dialogs: Iterable<DialogEntry>): LineState {
  let busy = false;
  let ringing: DialogEntry | undefined;
  for (const dialog of dialogs) {
    if (dialog.state === 'terminated') continue;
    if (dialog.ringingIn) ringing ??= dialog;
    busy = true;
  }
  if (ringing) return { status: 'ringing', ringing: ringing.ringing };
  return { status: busy ? 'busy' : 'idle', ringing: null };
}
