import type { Session, Web } from 'sip.js';
import type { DtmfMethod } from './callSettings';
import { moveCallState } from './callStates';
import { queueTelephoneEvent, sendInfoKey, whenKeysMayGo } from './dtmfSender';
import { moveOutput } from './remoteAudio';
import type { PhoneStore } from './store';

// In-call controls. They act on the current session's media (tracks, DTMF sender, output device);
// mute stays local to this phone, and so does hold unless "Signal Hold" tells the far end.

const LOUDSPEAKER_WORDS = [
  'speaker',
  'loudspeaker',
  'built-in',
  'internal',
  'audio',
  'system',
  'sound',
  'realtek',
  'conexant',
];
const EXCLUDED_WORDS = ['headset', 'headphones'];

/** The peer connection behind a session's media, when it has one. */
export function peerConnectionOf(session: Session | undefined): RTCPeerConnection | undefined {
  const handler = session?.sessionDescriptionHandler as Web.SessionDescriptionHandler | undefined;
  return handler?.peerConnection;
}

function localAudioSenders(peer: RTCPeerConnection): RTCRtpSender[] {
  return peer.getSenders().filter((sender) => sender.track?.kind === 'audio');
}

/** The sender of a session's microphone, when its media are up. */
export function audioSenderOf(session: Session | undefined): RTCRtpSender | undefined {
  const peer = peerConnectionOf(session);
  return peer && localAudioSenders(peer)[0];
}

export function setMicrophone(session: Session | undefined, on: boolean): void {
  const peer = peerConnectionOf(session);
  if (!peer) return;
  for (const sender of localAudioSenders(peer)) {
    if (sender.track) sender.track.enabled = on;
  }
}

/**
 * The output for speakerphone: the first whose label names a loudspeaker and no headset, else the
 * first that is not the "default" alias, else the first. Labels are empty before media permission.
 */
export function chooseSpeakerOutput(outputs: MediaDeviceInfo[]): MediaDeviceInfo | undefined {
  const loudspeaker = outputs.find((device) => {
    const label = device.label.toLowerCase();
    return (
      LOUDSPEAKER_WORDS.some((word) => label.includes(word)) &&
      !EXCLUDED_WORDS.some((word) => label.includes(word))
    );
  });
  return loudspeaker ?? outputs.find((device) => device.deviceId !== 'default') ?? outputs[0];
}

export interface CallControlDeps {
  store: PhoneStore;
  mockMode: () => boolean;
  currentSession: () => Session | undefined;
  remoteAudio: () => HTMLAudioElement | null;
  playLocalDtmfTone: (key: string) => void;
  /** The output of the far end's voice off speakerphone: the chosen speaker; "" (default) unless set. */
  callOutput?: () => Promise<string>;
  /** How keys travel; RFC 4733 telephone events unless set. */
  dtmfMethod?: () => DtmfMethod;
  /** Turns our microphone to the session on or off; the tracks of its senders unless set. */
  setMicrophone?: (session: Session | undefined, on: boolean) => void;
  /** Hold by re-INVITE when enabled; `send` runs `done` once the far end took it. */
  signalledHold?: {
    enabled: () => boolean;
    send: (held: boolean, done: () => void) => boolean;
  };
}

export interface CallControls {
  /** Keeps mute and hold on the microphone tracks that a session's media handler adds later. */
  followLocalTracks(handler: Web.SessionDescriptionHandler): void;
  sendDtmf(key: string): void;
  toggleMute(): void;
  toggleHold(): void;
  toggleSpeaker(): void;
  routeAudioOutput(speaker: boolean): Promise<void>;
}

export function createCallControls(deps: CallControlDeps): CallControls {
  const { store } = deps;
  const microphone = deps.setMicrophone ?? setMicrophone;
  const followed = new WeakSet<Web.SessionDescriptionHandler>();

  // Mute or hold pressed before the microphone opened (an outgoing call still ringing, an answer
  // still starting) must hold for the track that arrives afterwards.
  function followLocalTracks(handler: Web.SessionDescriptionHandler): void {
    if (followed.has(handler)) return;
    followed.add(handler);
    handler.localMediaStream.addEventListener('addtrack', (event) => {
      const { track } = event as MediaStreamTrackEvent;
      if (track.kind !== 'audio' || deps.mockMode()) return;
      track.enabled = !store.state.isMuted && !store.state.isOnHold;
    });
  }

  function sendDtmf(key: string): void {
    console.log(`SIP Context: sendDtmf called with tone: ${key}`);
    deps.playLocalDtmfTone(key);
    if (deps.mockMode()) {
      console.log(`SIP Context (Mock): Tone ${key} transmitted.`);
      return;
    }
    const session = deps.currentSession();
    if (!session) {
      console.warn('SIP Context: No active call session to send DTMF.');
      return;
    }
    if (deps.dtmfMethod?.() === 'SIP INFO') {
      sendInfoKey(session, key);
      return;
    }
    try {
      const peer = peerConnectionOf(session);
      if (!peer) {
        console.warn('SIP Context: peerConnection not available on active session.');
        return;
      }
      const dtmf = localAudioSenders(peer)[0]?.dtmf;
      if (!dtmf) {
        console.warn('SIP Context: WebRTC DTMFSender not supported on audio track sender.');
        return;
      }
      whenKeysMayGo(session, () => queueTelephoneEvent(dtmf, key));
    } catch (error) {
      console.error('SIP Context: Failed to send DTMF tone over WebRTC:', error);
    }
  }

  function toggleMute(): void {
    const muted = !store.state.isMuted;
    if (!deps.mockMode()) microphone(deps.currentSession(), !muted && !store.state.isOnHold);
    store.update({ isMuted: muted });
  }

  /** Hold and resume work on an answered call only: "Active" or "Held". */
  function toggleHold(): void {
    const { callState } = store.state;
    if (callState !== 'Active' && callState !== 'Held') {
      console.warn(`SIP Context: Hold needs an answered call; the call is ${callState}.`);
      return;
    }
    const held = !store.state.isOnHold;
    const session = deps.currentSession();
    const real = !deps.mockMode() && session !== undefined;
    if (real && deps.signalledHold?.enabled()) {
      const sent = deps.signalledHold.send(held, () => holdMicrophone(session, held));
      if (!sent) console.warn('SIP Context: The hold could not be sent now.');
      return;
    }
    if (real) {
      console.warn(
        held
          ? 'session.hold is not supported, using local audio track muting'
          : 'session.unhold is not supported, restoring local audio track',
      );
      holdMicrophone(session, held);
      return;
    }
    moveCallState(store, held ? 'hold' : 'unhold', { isOnHold: held });
  }

  function holdMicrophone(session: Session, held: boolean): void {
    microphone(session, !held && !store.state.isMuted);
    moveCallState(store, held ? 'hold' : 'unhold', { isOnHold: held });
  }

  async function routeAudioOutput(speaker: boolean): Promise<void> {
    const audio = deps.remoteAudio();
    if (!audio || typeof audio.setSinkId !== 'function') {
      console.warn('SIP Context (PC): setSinkId is not supported on this browser/platform.');
      return;
    }
    try {
      const moved = await moveOutput(audio, async () =>
        speaker ? speakerphoneOutput(audio.sinkId) : ((await deps.callOutput?.()) ?? ''),
      );
      if (moved && !speaker) console.log('SIP Context (PC): Reset audio output to default device');
    } catch (error) {
      console.error('SIP Context (PC): Failed to switch audio output device:', error);
    }
  }

  /** The loudspeaker among the outputs; `current` (no move) when there is none to find. */
  async function speakerphoneOutput(current: string): Promise<string> {
    if (typeof navigator.mediaDevices?.enumerateDevices !== 'function') {
      console.warn('SIP Context (PC): enumerateDevices is not supported.');
      return current;
    }
    const devices = await navigator.mediaDevices.enumerateDevices();
    const chosen = chooseSpeakerOutput(devices.filter((device) => device.kind === 'audiooutput'));
    if (!chosen) {
      console.log('SIP Context (PC): No audio output devices found.');
      return current;
    }
    console.log(
      `SIP Context (PC): Routing call audio to device: ${chosen.label} (${chosen.deviceId})`,
    );
    return chosen.deviceId;
  }

  function toggleSpeaker(): void {
    const speaker = !store.state.isOnSpeaker;
    console.log(`SIP Context: Toggling PC speakerphone to: ${speaker}`);
    void routeAudioOutput(speaker);
    store.update({ isOnSpeaker: speaker });
  }

  return { followLocalTracks, sendDtmf, toggleMute, toggleHold, toggleSpeaker, routeAudioOutput };
}
