import type { CallEndReason } from './types';

// How a call's health is read: the far end's final answer, its offers, and the media path itself.

/**
 * The reason shown for a final answer that refused the call. A 480 after the call rang is the
 * callee turning it away (phones decline with 480); before any ringing it is the network's.
 */
export function endReasonForStatus(statusCode: number, rang: boolean): CallEndReason | null {
  switch (statusCode) {
    case 486:
    case 600:
      return 'busy';
    case 603:
      return 'declined';
    case 480:
      return rang ? 'declined' : 'unavailable';
    case 404:
    case 484:
      return 'not found';
    case 408:
    case 503:
      return 'unavailable';
    default:
      return null;
  }
}

/**
 * Whether an offer puts us on hold: its audio stream (or, without a direction of its own, the
 * session) is sendonly or inactive, or it names the null address of older phones.
 */
export function offerHoldsUs(sdp: string): boolean {
  const lines = sdp.split(/\r?\n/);
  const starts = lines.flatMap((line, i) => (line.startsWith('m=') ? [i] : []));
  const sessionLines = lines.slice(0, starts[0] ?? lines.length);
  const audioStart = starts.find((i) => lines[i].startsWith('m=audio'));
  const audioLines =
    audioStart === undefined
      ? []
      : lines.slice(audioStart, starts.find((i) => i > audioStart) ?? lines.length);
  const direction = (part: string[]) =>
    part
      .find((line) => /^a=(sendrecv|sendonly|recvonly|inactive)\s*$/.test(line))
      ?.slice(2)
      .trim();
  const connection = (part: string[]) => part.find((line) => line.startsWith('c='));
  const chosen = direction(audioLines) ?? direction(sessionLines) ?? 'sendrecv';
  const address = connection(audioLines) ?? connection(sessionLines) ?? '';
  return chosen === 'sendonly' || chosen === 'inactive' || /\s0\.0\.0\.0\s*$/.test(address);
}

export interface MediaWatchEvents {
  /** The media path broke for good: ICE failed, or stayed disconnected past the grace period. */
  onLost: () => void;
  /** The far end closed its side of the encrypted media (it hung up, or its page went away cleanly). */
  onClosedByFarEnd: () => void;
}

/**
 * Follows a call's peer connection and reports the end of its media. A disconnection is forgiven
 * for `graceMs` (a network roam); the DTLS transport's close arrives within milliseconds of the far
 * end closing, long before the connection state says anything. Returns the function that stops it.
 */
export function watchMedia(
  peer: RTCPeerConnection,
  events: MediaWatchEvents,
  graceMs: number,
): () => void {
  let graceTimer: ReturnType<typeof setTimeout> | undefined;
  let transport: RTCDtlsTransport | undefined;
  let over = false;
  const finish = (report: () => void) => {
    if (over) return;
    stop();
    report();
  };
  const onTransportState = () => {
    if (transport?.state === 'closed') finish(events.onClosedByFarEnd);
    else if (transport?.state === 'failed') finish(events.onLost);
  };
  const followTransport = () => {
    if (transport) return;
    const found = [...peer.getSenders(), ...peer.getReceivers()].find((end) => end.transport);
    transport = found?.transport ?? undefined;
    transport?.addEventListener('statechange', onTransportState);
  };
  const clearGrace = () => {
    clearTimeout(graceTimer);
    graceTimer = undefined;
  };
  const onConnectionState = () => {
    followTransport();
    const state = peer.connectionState;
    if (state === 'failed') return finish(events.onLost);
    if (state !== 'disconnected') return clearGrace();
    graceTimer ??= setTimeout(() => finish(events.onLost), graceMs);
  };
  function stop() {
    over = true;
    clearGrace();
    peer.removeEventListener('connectionstatechange', onConnectionState);
    transport?.removeEventListener('statechange', onTransportState);
  }
  peer.addEventListener('connectionstatechange', onConnectionState);
  onConnectionState();
  onTransportState();
  return stop;
}
