import { lineStateOf, MAX_DIALOGS, type DialogEntry, type DialogInfoDocument } from './dialogInfo';
import type { LineState } from './presenceStore';

/** What a notification did to a line: a lamp to show, nothing (stale), or a need for full state. */
export type DialogUpdate =
  { kind: 'shown'; line: LineState } | { kind: 'stale' } | { kind: 'needsFullState' };

/**
 * The dialogs of one watched line as its subscription's notifications describe them (RFC 4235):
 * full state replaces them, partial state changes the dialogs it names. Versions count up within
 * one subscription: an older or repeated one is stale, and partial state after a gap (or before
 * any full state) cannot be applied, so the subscriber asks for full state again.
 */
export class LineDialogs {
  private version: number | undefined;
  private readonly dialogs = new Map<string, DialogEntry>();

  /** A new subscription: its versions start afresh. */
  restart(): void {
    this.version = undefined;
    this.dialogs.clear();
  }

  apply(document: DialogInfoDocument): DialogUpdate {
    const known = this.version;
    if (known !== undefined && document.version <= known) return { kind: 'stale' };
    if (!document.full && (known === undefined || document.version !== known + 1)) {
      return { kind: 'needsFullState' };
    }
    this.version = document.version;
    if (document.full) this.dialogs.clear();
    for (const dialog of document.dialogs) {
      if (dialog.state === 'terminated') this.dialogs.delete(dialog.id);
      else if (this.dialogs.has(dialog.id) || this.dialogs.size < MAX_DIALOGS) {
        this.dialogs.set(dialog.id, dialog);
      }
    }
    return { kind: 'shown', line: lineStateOf(this.dialogs.values()) };
  }

  /** A notification without a document: the notifier knows no dialog at the line. */
  applyEmpty(): DialogUpdate {
    this.dialogs.clear();
    return { kind: 'shown', line: lineStateOf([]) };
  }
}
