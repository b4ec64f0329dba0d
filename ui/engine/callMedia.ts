import type { Web } from 'sip.js';

/**
 * Audio only, and no waiting for more candidates than the local ones found within 150 ms. Echo
 * cancellation and noise suppression stay on, as a loudspeaker needs them; automatic gain control
 * is off: it costs about a fifth of the microphone's processing time and a headset or a desk
 * microphone is set to a level once.
 */
export const AUDIO_OPTIONS = {
  constraints: {
    audio: { echoCancellation: true, noiseSuppression: true, autoGainControl: false },
    video: false,
  },
  iceGatheringTimeout: 150,
} as Web.SessionDescriptionHandlerOptions;
