import type { AudioContextClass } from './conference';
import type { AudioCues } from './cueRules';
import { OutputTone, Ringtone, type RingerOutput } from './cuePlayers';
import {
  BUSY_TONE,
  KeyTones,
  RINGBACK,
  RepeatingTone,
  WAITING_TONE,
  defaultAudioContextClass,
} from './toneSynthesis';

// The phone's own sounds, each started and stopped on its own: the ringtone file, the ringback,
// busy and key tones synthesized with Web Audio, and the waiting tone looped by an audio element
// on the call's output. `followCallCues` says when each plays.

export { followCallCues, type AudioCues } from './cueRules';

export interface AudioCueOptions {
  ringtoneEnabled: () => boolean;
  /** Defaults to the page's AudioContext (or webkitAudioContext); undefined means no Web Audio. */
  audioContextClass?: () => AudioContextClass | undefined;
  /** Makes an audio element, with no source when `src` is left out. */
  createAudio?: (src?: string) => HTMLAudioElement;
  ringer?: RingerOutput;
  /** The output the call is heard on, where the waiting tone plays; the default unless set. */
  callOutput?: () => Promise<string>;
}

export function createAudioCues(options: AudioCueOptions): AudioCues {
  const contextClass = options.audioContextClass ?? defaultAudioContextClass;
  const createAudio = options.createAudio ?? ((src) => new Audio(src));
  const ringtone = new Ringtone(options.ringtoneEnabled, createAudio, options.ringer);
  const ringback = new RepeatingTone(RINGBACK, contextClass);
  const busyTone = new RepeatingTone(BUSY_TONE, contextClass);
  const waitingTone = new OutputTone('waiting tone', WAITING_TONE, createAudio, options.callOutput);
  const keyTones = new KeyTones(contextClass);
  return {
    startRingtone: () => ringtone.start(),
    stopRingtone: () => ringtone.stop(),
    startRingback: () => ringback.start(),
    stopRingback: () => ringback.stop(),
    startBusyTone: () => busyTone.start(),
    stopBusyTone: () => busyTone.stop(),
    startWaitingTone: () => waitingTone.start(),
    stopWaitingTone: () => waitingTone.stop(),
    playLocalDtmfTone: (key) => keyTones.play(key),
    dispose() {
      ringtone.stop();
      waitingTone.stop();
      ringback.stop();
      busyTone.stop();
      keyTones.close();
    },
  };
}
