import type { Session, Web } from 'sip.js';
import type { AudioDevices } from './audioDevices';
import { audioSenderOf } from './callControls';
import type { VoiceProcessing } from './callMedia';
import { moveOutput } from './remoteAudio';
import type { PhoneStore } from './store';

// The chosen devices on the call's media: the microphone that the media factory opens (and opens
// again, track for track, when the device goes or another device or processing is chosen), the
// speaker of the remote-audio element (moved at once when another is chosen mid-call), and the
// ringer of the ringtone.

/** A call's microphone as a device change sees it: our own track in the call, and its swap. */
export interface CallMicrophone {
  handler: Web.SessionDescriptionHandler;
  /** Our microphone's track in the call (in a merge, the one behind the mix). */
  track: MediaStreamTrack;
  /** Sends `track` in place of `track` above, without renegotiation. */
  replace(track: MediaStreamTrack): Promise<void>;
}

/** The microphone that `session` sends from its own audio sender, once its media are up. */
export function sessionMicrophone(session: Session | undefined): CallMicrophone | undefined {
  const handler = handlerOf(session);
  const sender = audioSenderOf(session);
  const track = sender?.track;
  if (!handler || !sender || !track) return undefined;
  return { handler, track, replace: (next) => sender.replaceTrack(next) };
}

export interface CallDeviceDeps {
  store: PhoneStore;
  devices: AudioDevices;
  /** The microphone of every call the phone has: the current one, and those held or merged. */
  microphones: () => readonly CallMicrophone[];
  remoteAudio: () => HTMLAudioElement | null;
  mockMode: () => boolean;
  getUserMedia?: (constraints: MediaStreamConstraints) => Promise<MediaStream>;
}

export interface CallDevices {
  /** The user agent's media factory: every microphone of a call is opened here. */
  mediaStreamFactory: Web.MediaStreamFactory;
  /** The output the far end's voice plays on outside speakerphone: the chosen speaker, or "". */
  callOutput(): Promise<string>;
  /** The output the far end's voice plays on now (speakerphone or a fallback included). */
  callHeardOn(): Promise<string>;
  /** Puts the ringtone's player on the chosen ringer; `release` once it stops. */
  ringer: { route(player: HTMLAudioElement): Promise<void>; release(): void };
  dispose(): void;
}

const handlerOf = (session: Session | undefined) =>
  session?.sessionDescriptionHandler as Web.SessionDescriptionHandler | undefined;

export function createCallDevices(deps: CallDeviceDeps): CallDevices {
  const { devices, store } = deps;
  const getUserMedia =
    deps.getUserMedia ?? ((constraints) => navigator.mediaDevices.getUserMedia(constraints));

  async function openMicrophone(): Promise<MediaStream> {
    const { device, audio } = await devices.microphoneRequest();
    const stream = await getUserMedia({ audio, video: false });
    devices.use('microphone', device, followMicrophone);
    // A capture device that is pulled out ends its track; look at once rather than at the next poll.
    stream.getAudioTracks()[0]?.addEventListener('ended', () => void devices.refresh());
    return stream;
  }

  // One replacement at a time: two at once would both take the same old track, and the one that
  // finished last, whichever choice it opened, would be sent.
  let replacing = Promise.resolve();
  function followMicrophone(): void {
    replacing = replacing.then(replaceMicrophone);
  }

  /**
   * A new microphone track in every call, each sent in place of its old one: no renegotiation, and
   * a held call resumed later does not send a dead track.
   */
  async function replaceMicrophone(): Promise<void> {
    if (deps.mockMode()) return;
    for (const { handler, track: old, replace } of deps.microphones()) {
      try {
        const [track] = (await openMicrophone()).getAudioTracks();
        track.enabled = old.enabled; // mute and hold carry over
        await replace(track);
        handler.localMediaStream.removeTrack(old);
        handler.localMediaStream.addTrack(track);
        old.stop();
        console.log('SIP Context: The call now sends the new microphone track.');
      } catch (error) {
        console.error('SIP Context: Replacing the microphone track failed:', error);
        store.update({ alertMessage: `The microphone could not be changed: ${String(error)}` });
        return;
      }
    }
  }

  const mediaStreamFactory: Web.MediaStreamFactory = (constraints) =>
    constraints.audio ? openMicrophone() : Promise.resolve(new MediaStream());

  async function callOutput(): Promise<string> {
    return (await devices.resolve('speaker'))?.deviceId ?? '';
  }

  async function callHeardOn(): Promise<string> {
    const sink = deps.remoteAudio()?.sinkId;
    return typeof sink === 'string' ? sink : callOutput();
  }

  /**
   * At the start of a call and whenever another speaker is chosen during it, the far end's voice
   * goes to the chosen speaker, watched while it lasts.
   */
  async function routeCallAudio(): Promise<void> {
    const audio = deps.remoteAudio();
    if (typeof audio?.setSinkId !== 'function') return;
    let device: MediaDeviceInfo | undefined;
    try {
      const moved = await moveOutput(audio, async () => {
        device = await devices.resolve('speaker');
        return device?.deviceId ?? '';
      });
      if (!moved) return;
      console.log(`SIP Context: The call plays on ${device?.label ?? 'the system default'}.`);
      devices.use('speaker', device, () => {
        moveOutput(audio, () => Promise.resolve('')).catch((error: unknown) =>
          console.error('SIP Context (PC): Failed to reset the audio output:', error),
        );
      });
    } catch (error) {
      console.error('SIP Context (PC): Failed to route the call to the chosen speaker:', error);
      store.update({
        alertMessage: `The call could not be moved to the speaker: ${String(error)}`,
      });
    }
  }

  const ringer = {
    async route(player: HTMLAudioElement): Promise<void> {
      const device = await devices.resolve('ringer');
      if (device) await player.setSinkId(device.deviceId);
      devices.use('ringer', device, () => {
        player
          .setSinkId('')
          .catch((error: unknown) =>
            console.error('SIP Context: Failed to move the ringtone to the default output:', error),
          );
      });
    },
    release: () => devices.release('ringer'),
  };

  let processing: VoiceProcessing = devices.state.processing;
  let { microphone, speaker } = devices.state.chosen;
  const stopFollowingDevices = devices.subscribe(() => {
    const { state } = devices;
    if (state.processing !== processing || state.chosen.microphone !== microphone) {
      followMicrophone();
    }
    // Speakerphone keeps the loudspeaker; turning it off goes to the chosen speaker.
    const { callState, isOnSpeaker } = store.state;
    if (state.chosen.speaker !== speaker && callState !== 'Idle' && !isOnSpeaker) {
      void routeCallAudio();
    }
    ({ processing } = state);
    ({ microphone, speaker } = state.chosen);
  });
  const stopFollowingCalls = store.subscribe((state, previous) => {
    if (state.callState === previous.callState) return;
    if (previous.callState === 'Idle') {
      // A call starts before its far end's stream arrives. The last call's stream, still on the
      // element (its tracks ended or about to), would make the engine refuse to move it.
      const audio = deps.remoteAudio();
      if (audio) audio.srcObject = null;
      void routeCallAudio();
    }
    if (state.callState === 'Idle') {
      devices.release('microphone');
      devices.release('speaker');
    }
  });

  return {
    mediaStreamFactory,
    callOutput,
    callHeardOn,
    ringer,
    dispose() {
      stopFollowingDevices();
      stopFollowingCalls();
    },
  };
}
