import { Inviter, type Session, type Web } from 'sip.js';
import { peerConnectionOf } from './callControls';
import { offerHoldsUs, watchMedia } from './callHealth';
import { AUDIO_OPTIONS } from './callMedia';
import { CODEC_SETTLE_MS, holdKeys } from './dtmfSender';
import { codecsForClocks, eventClocksToMoveTo } from './eventCodecs';
import { sendReInvite } from './reInvite';
import type { PhoneStore } from './store';
import type { Later } from './windowRaise';

// What follows an answered call: its media (whose end ends the call), the far end's holds, and
// the codec that DTMF needs to reach the far end.

/** How long media may stay disconnected (a network roam) before the call is given up. */
export const MEDIA_GRACE_MS = 5000;

export interface CallWatchDeps {
  store: PhoneStore;
  isCurrent: () => boolean;
  /** The media path broke for good. */
  onLost: () => void;
  /** The far end closed its media. */
  onClosedByFarEnd: () => void;
  later: Later;
}

/** Starts following an answered session; returns the function that stops following its media. */
export function watchCall(session: Session, deps: CallWatchDeps): () => void {
  const peer = peerConnectionOf(session);
  if (!peer) return () => undefined;
  const stop = watchMedia(
    peer,
    { onLost: deps.onLost, onClosedByFarEnd: deps.onClosedByFarEnd },
    MEDIA_GRACE_MS,
  );
  session.delegate = {
    ...session.delegate,
    onInvite: (request, _response, statusCode) => {
      if (!deps.isCurrent() || statusCode !== 200 || !request.body) return;
      deps.store.update({ isHeldByFarEnd: offerHoldsUs(request.body) });
    },
  };
  if (session instanceof Inviter) moveToEventClock(session, peer, deps);
  return stop;
}

/**
 * The far end answered our offer with telephone events only in a clock our chosen codec does not
 * run at: the call is offered anew with the codecs of that clock, so DTMF arrives.
 */
function moveToEventClock(session: Session, peer: RTCPeerConnection, deps: CallWatchDeps): void {
  const answer = peer.remoteDescription?.sdp;
  const clocks = answer ? eventClocksToMoveTo(answer) : undefined;
  if (!clocks) return;
  const transceiver = peer.getTransceivers().find((t) => t.receiver.track.kind === 'audio');
  const capabilities = RTCRtpReceiver.getCapabilities('audio')?.codecs ?? [];
  const codecs = codecsForClocks(capabilities, clocks);
  if (!transceiver) return;
  if (!codecs.some((codec) => codec.mimeType !== 'audio/telephone-event')) return;
  console.log(`SIP Context: Telephone events only at ${clocks.join(', ')} Hz; offering anew`);
  try {
    transceiver.setCodecPreferences(codecs);
  } catch (error) {
    console.error('SIP Context: Could not choose the codecs for DTMF:', error);
    return;
  }
  // Keys pressed meanwhile wait for the new codec, or go on the old one if it stays.
  let releaseKeys!: () => void;
  holdKeys(session, new Promise((resolve) => (releaseKeys = resolve)));
  sendReInvite({
    session,
    options: AUDIO_OPTIONS as Web.SessionDescriptionHandlerOptions,
    stillWanted: deps.isCurrent,
    later: deps.later,
    logs: {
      accepted: 'SIP Context: The call moved to a codec that carries DTMF.',
      answered: 'SIP Context: The codec change was answered',
      notNow: 'SIP Context: Could not change the codec now:',
    },
    onAccepted: () => deps.later(CODEC_SETTLE_MS, releaseKeys),
    onGivenUp: releaseKeys,
    onDialogGone: () => {
      releaseKeys();
      deps.onLost();
    },
  });
}
