import type { PhoneStore } from './store';

// When each of the phone's sounds plays, from the call state and the ringtone preference.

/** The phone's sounds, each started and stopped on its own. */
export interface AudioCues {
  startRingtone(): void;
  stopRingtone(): void;
  startRingback(): void;
  stopRingback(): void;
  startBusyTone(): void;
  stopBusyTone(): void;
  startWaitingTone(): void;
  stopWaitingTone(): void;
  playLocalDtmfTone(key: string): void;
  /** Stops every cue and closes the key-tone context. */
  dispose(): void;
}

/**
 * Makes the call cues follow the call state and the ringtone preference: ringtone while "Incoming",
 * ringback while "Calling", busy tone while "Ended". `onIncoming` runs each time a call starts ringing.
 * The ringback starts once `outgoingSent` says the call's INVITE has left (false: it never will):
 * the far end cannot ring before that, and opening the tone's audio output while the microphone
 * opens and the offer is made would hold the call up on a busy machine.
 * Returns the function that stops following.
 */
export function followCallCues(
  store: PhoneStore,
  cues: AudioCues,
  onIncoming: () => void,
  outgoingSent: () => Promise<boolean>,
): () => void {
  let calling = 0;
  const apply = (callState: string, justBecameIncoming: boolean) => {
    cues.stopRingtone();
    cues.stopRingback();
    cues.stopBusyTone();
    if (callState === 'Incoming') {
      cues.startRingtone();
      if (justBecameIncoming) onIncoming();
    }
    const call = ++calling;
    if (callState === 'Calling') {
      void outgoingSent().then((sent) => {
        if (sent && call === calling) cues.startRingback();
      });
    }
    if (callState === 'Ended') cues.startBusyTone();
  };
  apply(store.state.callState, store.state.callState === 'Incoming');
  return store.subscribe((state, previous) => {
    // A caller waiting beside the current call hears of it by the waiting tone, never the ringtone.
    const waiting = state.otherCalls.some((call) => call.state === 'Incoming');
    if (waiting !== previous.otherCalls.some((call) => call.state === 'Incoming')) {
      if (waiting) cues.startWaitingTone();
      else cues.stopWaitingTone();
    }
    if (state.callState !== previous.callState) {
      apply(state.callState, state.callState === 'Incoming');
    } else if (state.incomingRingtoneEnabled !== previous.incomingRingtoneEnabled) {
      // Only the ringtone depends on the preference; the other cues keep their rhythm.
      cues.stopRingtone();
      if (state.callState === 'Incoming') cues.startRingtone();
    }
  });
}
