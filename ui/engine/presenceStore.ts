// What the phone knows of the PBX's event packages beside its own calls: the voicemails waiting
// for this account and the line status of watched colleagues, with the settings behind them.
import type { VoicemailStatus } from './messageSummary';
import { StorageKeys, readText, writeText } from './storage';
import { StateStore } from './store';

/**
 * A watched line as its lamp shows it: "unknown" until its first notification and while its
 * subscription is being made again, "stopped" when the PBX ended it for good.
 */
export type LineStatus = 'unknown' | 'idle' | 'ringing' | 'busy' | 'stopped';

/** The identifiers of a call ringing at a watched line, from its dialog notification. */
export interface RingingCall {
  callId: string;
  /** The watched phone's tag of the ringing dialog. */
  localTag: string;
  /** The caller's tag. */
  remoteTag: string;
  /** The caller's SIP address, where a pickup's INVITE with Replaces goes. */
  caller: string;
}

export interface LineState {
  status: LineStatus;
  ringing: RingingCall | null;
  /** Why a stopped line's status is no longer shown. */
  reason?: string;
}

export interface PresenceState {
  voicemail: VoicemailStatus | null;
  /** Dialled by a long press on "1"; empty when not set. */
  voicemailNumber: string;
  /** Dialled before a ringing line's extension to pick its call up ("*8"); empty when not set. */
  pickupCode: string;
  /** The ids of the contacts whose line is watched, in the order they were switched on. */
  watchedLines: readonly string[];
  /** The lamps of the watched lines, by contact id. */
  lines: Readonly<Record<string, LineState>>;
  /** The PBX refused a line-status subscription as an event it does not serve. */
  lineStatusUnavailable: boolean;
}

/** At most this many lines are watched at once. */
export const MAX_WATCHED_LINES = 100;

function readWatchedLines(): string[] {
  try {
    const value: unknown = JSON.parse(readText(StorageKeys.watchedLines) ?? '[]');
    if (Array.isArray(value)) {
      return value.filter((id): id is string => typeof id === 'string').slice(0, MAX_WATCHED_LINES);
    }
  } catch (error) {
    console.warn('SIP Context: The watched lines could not be read, watching none:', error);
  }
  return [];
}

/** The state as stored: settings and watched lines, nothing learnt from the PBX yet. */
export function storedPresenceState(): PresenceState {
  return {
    voicemail: null,
    voicemailNumber: readText(StorageKeys.voicemailNumber) ?? '',
    pickupCode: readText(StorageKeys.pickupCode) ?? '',
    watchedLines: readWatchedLines(),
    lines: {},
    lineStatusUnavailable: false,
  };
}

/** The one holder of the presence state; settings are stored as they change. */
export class PresenceStore extends StateStore<PresenceState> {
  constructor(initial: PresenceState = storedPresenceState()) {
    super(initial);
    this.subscribe(storeSettings);
  }

  /** Sets one line's lamp. */
  setLine(contactId: string, line: LineState): void {
    this.update((state) => ({ lines: { ...state.lines, [contactId]: line } }));
  }
}

function storeSettings(now: PresenceState, previous: PresenceState): void {
  if (now.voicemailNumber !== previous.voicemailNumber) {
    writeText(StorageKeys.voicemailNumber, now.voicemailNumber);
  }
  if (now.pickupCode !== previous.pickupCode) writeText(StorageKeys.pickupCode, now.pickupCode);
  if (now.watchedLines !== previous.watchedLines) {
    writeText(StorageKeys.watchedLines, JSON.stringify(now.watchedLines));
  }
}
