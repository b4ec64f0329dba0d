import type { Web } from 'sip.js';
import { StorageKeys, preferenceText, readText, writeText, type WriteFailure } from './storage';

/**
 * Audio only, and no waiting for more candidates than the local ones found within 150 ms. The
 * microphone's own constraints are not these: the media factory asks for the chosen device with
 * the processing of `readVoiceProcessing` when it opens the microphone. These stay the same for
 * every offer, so a re-INVITE never reopens the microphone.
 */
export const AUDIO_OPTIONS = {
  constraints: {
    audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: false },
    video: false,
  },
  iceGatheringTimeout: 150,
} as Web.SessionDescriptionHandlerOptions;

/** The web engine's processing of the microphone before it is sent. */
export interface VoiceProcessing {
  echoCancellation: boolean;
  noiseSuppression: boolean;
  autoGainControl: boolean;
}

/**
 * Echo cancellation and noise suppression stay on, as a loudspeaker needs them; automatic gain
 * control is off: it costs about a fifth of the microphone's processing time and a headset or a
 * desk microphone is set to a level once.
 */
export const DEFAULT_VOICE_PROCESSING: Readonly<VoiceProcessing> = {
  echoCancellation: true,
  noiseSuppression: true,
  autoGainControl: false,
};

const PROCESSING_KEYS: Record<keyof VoiceProcessing, string> = {
  echoCancellation: StorageKeys.echoCancellation,
  noiseSuppression: StorageKeys.noiseSuppression,
  autoGainControl: StorageKeys.autoGainControl,
};

export function readVoiceProcessing(): VoiceProcessing {
  const read = (key: keyof VoiceProcessing) => {
    const stored = readText(PROCESSING_KEYS[key]);
    return stored === 'true' || stored === 'false'
      ? stored === 'true'
      : DEFAULT_VOICE_PROCESSING[key];
  };
  return {
    echoCancellation: read('echoCancellation'),
    noiseSuppression: read('noiseSuppression'),
    autoGainControl: read('autoGainControl'),
  };
}

export function writeVoiceProcessing(
  key: keyof VoiceProcessing,
  on: boolean,
): WriteFailure | undefined {
  return writeText(PROCESSING_KEYS[key], preferenceText(on));
}

/**
 * What `getUserMedia` is asked for: the device (none: the system default) and its processing. The
 * device is preferred, not required: one unplugged a moment ago gives the default, not a failed call.
 */
export function microphoneConstraints(
  processing: VoiceProcessing,
  deviceId: string | undefined,
): MediaTrackConstraints {
  return deviceId ? { ...processing, deviceId: { ideal: deviceId } } : { ...processing };
}
