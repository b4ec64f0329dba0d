import type { CallEndReason, CallState } from '../../engine/types';

/**
 * The status line for a call in progress, `merged` with another into a three-way call; empty for
 * "Idle", which keeps the last one shown.
 */
export function callStatusText(callState: CallState, isMuted: boolean, merged = false): string {
  switch (callState) {
    case 'Calling':
      return 'DIALING...';
    case 'Incoming':
      return 'INCOMING CALL';
    case 'Active':
      if (merged) return isMuted ? 'CONFERENCE · MUTED' : 'CONFERENCE';
      return isMuted ? 'MUTED' : 'CONNECTED';
    case 'Held':
      return isMuted ? 'ON HOLD AND MUTED' : 'ON HOLD';
    case 'Ended':
      return 'CALL ENDED';
    default:
      return '';
  }
}

/**
 * The line beside the status: why the call ended, or that the far end holds the call. Empty when
 * there is nothing to add.
 */
export function callNoteText(
  callState: CallState,
  callEndReason: CallEndReason | null,
  isHeldByFarEnd: boolean,
): string {
  if (callState === 'Ended') return callEndReason ?? '';
  if (callState === 'Active' || callState === 'Held') return isHeldByFarEnd ? 'on hold' : '';
  return '';
}

/** "mm:ss" with at least two minute digits: 65 s gives "01:05", 6000 s gives "100:00". */
export function formatCallTimer(seconds: number): string {
  const minutes = String(Math.floor(seconds / 60)).padStart(2, '0');
  return `${minutes}:${String(seconds % 60).padStart(2, '0')}`;
}

/** The call's duration is shown once it has been answered. */
export function showsDuration(callState: CallState): boolean {
  return callState === 'Active' || callState === 'Held' || callState === 'Ended';
}

export const UNKNOWN_CONTACT = 'Unknown Contact';
