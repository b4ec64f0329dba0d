import { SessionState, type Session, type SessionDescriptionHandler, type Web } from 'sip.js';
import type { Later } from './windowRaise';

// Playback of the far end's audio through the hidden remote-audio element.

export interface RemoteAudioDeps {
  remoteAudio: () => HTMLAudioElement | null;
  /** Whether the session is the one heard now: a call aside or merged is played elsewhere. */
  heard?: () => boolean;
  /** Sees each media handler of the session, whose microphone tracks may come later. */
  followLocalTracks?: (handler: Web.SessionDescriptionHandler) => void;
  later: Later;
}

/** Plays the far end's audio through the remote-audio element whenever the session's media appear. */
export function playRemoteAudio(session: Session, deps: RemoteAudioDeps): void {
  const play = (stream: MediaStream) => {
    const audio = deps.remoteAudio();
    if (!audio || deps.heard?.() === false) return;
    // Every attach offers a new stream of the same receiver tracks; swapping in an equal stream
    // would only restart the element's media pipeline.
    if (audio.srcObject !== stream && !sameTracks(audio.srcObject, stream)) {
      audio.srcObject = stream;
      console.log('setupAudioStream: Assigned remote stream directly to audio element');
    }
    audio
      .play()
      .then(() => console.log('setupAudioStream: Remote audio stream started playing successfully'))
      .catch((error: unknown) =>
        console.error('setupAudioStream: Failed to play WebRTC audio element:', error),
      );
  };

  const attach = (handler: SessionDescriptionHandler | undefined) => {
    try {
      const webHandler = handler as Web.SessionDescriptionHandler | undefined;
      const peer = webHandler?.peerConnection;
      if (!webHandler || !peer || peer.signalingState === 'closed') return;
      deps.followLocalTracks?.(webHandler);
      console.log('setupAudioStream: Attaching ontrack to peer connection');
      // Through the handler's delegate, which its own ontrack calls: SIP.js keeps its remote stream.
      webHandler.peerConnectionDelegate = {
        ...webHandler.peerConnectionDelegate,
        ontrack: (event: RTCTrackEvent) => {
          // The track's kind and id, not the track: a logged object stays alive in the console.
          console.log(
            `setupAudioStream: ontrack event received, track: ${event.track.kind} ${event.track.id}`,
          );
          const stream = event.streams[0] ?? new MediaStream([event.track]);
          // Tracks arrive while the answer is being applied; the element is set up right after,
          // so the call is confirmed first. No audio is lost: media flows only once ICE and DTLS
          // have connected, which takes longer than this one turn of the event loop.
          deps.later(0, () => play(stream));
        },
      };
      const tracks = peer
        .getReceivers()
        .map((receiver) => receiver.track)
        .filter((track): track is MediaStreamTrack => Boolean(track));
      if (tracks.length) {
        console.log('setupAudioStream: Active receivers already exist on attach, playing...');
        play(new MediaStream(tracks));
      }
    } catch (error) {
      console.error('setupAudioStream: Error in attachOntrack:', error);
    }
  };

  attach(session.sessionDescriptionHandler);
  session.delegate = {
    ...session.delegate,
    onSessionDescriptionHandler: (handler) => {
      console.log('setupAudioStream: SDH created via delegate event');
      attach(handler);
    },
  };
  const follow = (state: SessionState) => {
    console.log('setupAudioStream: state changed to', state);
    if (state === SessionState.Terminated) session.stateChange.removeListener(follow);
    else if (state !== SessionState.Terminating) attach(session.sessionDescriptionHandler);
  };
  session.stateChange.addListener(follow);
}

/** What the far end of `session` sends us, once its media are up. */
export function farEndStream(session: Session | undefined): MediaStream | undefined {
  const peer = (session?.sessionDescriptionHandler as Web.SessionDescriptionHandler | undefined)
    ?.peerConnection;
  const tracks = peer?.getReceivers().map((receiver) => receiver.track) ?? [];
  return tracks.length ? new MediaStream(tracks) : undefined;
}

/** Plays the far end of `session`, already connected, through the remote-audio element. */
export function hearSession(audio: HTMLAudioElement | null, session: Session): void {
  const stream = farEndStream(session);
  if (!audio || !stream) return;
  audio.srcObject = stream;
  audio.play().catch((error: unknown) => console.error('The far end cannot be played:', error));
}

const outputRequests = new WeakMap<HTMLMediaElement, number>();
/** The elements playing beside a remote-audio element (a three-way call's second far end). */
const besides = new WeakMap<HTMLMediaElement, Set<HTMLMediaElement>>();

/**
 * Moves `element` to the output `pick` settles on. Finding the device takes a listing of the
 * devices, so two moves can overlap (the last call's reset and the next call's speaker): the one
 * asked for last wins. False when a later move took over.
 */
export async function moveOutput(
  element: HTMLMediaElement,
  pick: () => Promise<string>,
): Promise<boolean> {
  const request = (outputRequests.get(element) ?? 0) + 1;
  outputRequests.set(element, request);
  const deviceId = await pick();
  if (outputRequests.get(element) !== request) return false;
  // What plays beside the element goes along: a three-way call is heard in one place.
  const moving = [element, ...(besides.get(element) ?? [])];
  await Promise.all(moving.map((each) => each.setSinkId(deviceId)));
  return true;
}

/**
 * Plays a second far end (a three-way call's) beside the remote-audio element `main`, on its output
 * now and wherever `moveOutput` moves it later. Returns what stops it.
 */
export function playBeside(main: HTMLAudioElement | null, stream: MediaStream): () => void {
  const audio = new Audio();
  audio.srcObject = stream;
  const logFailure = (error: unknown) =>
    console.error('The second far end cannot be played:', error);
  if (main) {
    const playing = besides.get(main) ?? new Set();
    besides.set(main, playing.add(audio));
    if (main.sinkId) audio.setSinkId(main.sinkId).catch(logFailure);
  }
  audio.play().catch(logFailure);
  return () => {
    if (main) besides.get(main)?.delete(audio);
    audio.pause();
    audio.srcObject = null;
  };
}

/** Pauses or resumes hearing the far end (a call we hold by signalling is not listened to). */
export function hearFarEnd(audio: HTMLAudioElement | null, heard: boolean): void {
  if (audio) audio.muted = !heard;
}

function sameTracks(current: MediaProvider | null, next: MediaStream): boolean {
  if (!(current instanceof MediaStream)) return false;
  const tracks = current.getTracks();
  const nextTracks = next.getTracks();
  return tracks.length === nextTracks.length && nextTracks.every((t) => tracks.includes(t));
}
