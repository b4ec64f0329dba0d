import type { Session } from 'sip.js';
import { attempt } from './attempt';

// Sending keys to the far end, one per press: as an RTP telephone event (RFC 4733) through the
// sender's DTMF sender, or as a SIP INFO request (application/dtmf-relay) for PBXs that need it.
// Keys pressed while one still plays wait their turn: a new insertDTMF would replace the tone
// still in the sender's buffer, and that digit would be lost.

export const DTMF_TONE_MS = 100;
export const DTMF_GAP_MS = 70;

const waitingKeys = new WeakMap<RTCDTMFSender, string[]>();
const infoChains = new WeakMap<Session, Promise<unknown>>();
const heldKeys = new WeakMap<Session, Promise<void>>();

/**
 * How long keys wait after the call moved to another codec: the far end (and the media relay)
 * restart their streams on it, and an event that starts meanwhile arrives without its start.
 */
export const CODEC_SETTLE_MS = 250;

/** Keys of `session` wait, in press order, until `released` settles. */
export function holdKeys(session: Session, released: Promise<void>): void {
  heldKeys.set(session, released);
}

/** Runs `send` now, or after the keys held for `session` and those pressed before it. */
export function whenKeysMayGo(session: Session, send: () => void): void {
  const held = heldKeys.get(session);
  if (held) heldKeys.set(session, held.then(send));
  else send();
}

/** Inserts `key` now, or once the tones before it have played. */
export function queueTelephoneEvent(dtmf: RTCDTMFSender, key: string): void {
  const waiting = waitingKeys.get(dtmf) ?? [];
  if (!waiting.length && !dtmf.toneBuffer) {
    insertTone(dtmf, key);
    return;
  }
  waiting.push(key);
  if (waiting.length > 1) return;
  waitingKeys.set(dtmf, waiting);
  const playNext = (event: Event) => {
    // An empty tone marks the end of everything inserted so far.
    if ((event as RTCDTMFToneChangeEvent).tone !== '') return;
    const next = waiting.shift();
    if (next !== undefined) insertTone(dtmf, next);
    if (!waiting.length) dtmf.removeEventListener('tonechange', playNext);
  };
  dtmf.addEventListener('tonechange', playNext);
}

function insertTone(dtmf: RTCDTMFSender, key: string): void {
  try {
    console.log(`SIP Context: WebRTC DTMFSender inserting DTMF tone: ${key}`);
    dtmf.insertDTMF(key, DTMF_TONE_MS, DTMF_GAP_MS);
  } catch (error) {
    console.error('SIP Context: Failed to send DTMF tone over WebRTC:', error);
  }
}

/** Sends `key` in a SIP INFO request, after the INFO of the key before it was answered. */
export function sendInfoKey(session: Session, key: string): void {
  const previous = infoChains.get(session) ?? Promise.resolve();
  const sent = previous.then(() => {
    console.log(`SIP Context: Sending DTMF tone as SIP INFO: ${key}`);
    return attempt(() =>
      session.info({
        requestOptions: {
          body: {
            contentDisposition: 'render',
            contentType: 'application/dtmf-relay',
            content: `Signal=${key}\r\nDuration=${DTMF_TONE_MS}\r\n`,
          },
        },
      }),
    ).catch((error: unknown) =>
      console.error('SIP Context: Failed to send DTMF tone as SIP INFO:', error),
    );
  });
  infoChains.set(session, sent);
}
