import { Inviter, SessionState, type Session, type Web } from 'sip.js';
import { peerConnectionOf } from './callControls';
import { attempt } from './attempt';
import type { Later } from './windowRaise';

// Re-INVITEs of an answered call: the refresh after a reconnect and signalled hold both send one.
// When both ends send one at once they cross and are refused (491, or 488/500 while the other offer
// is open); a refused re-INVITE takes its offer back at once and is tried once more, unless the
// dialog is gone.

/** Answers to a re-INVITE after which the dialog no longer exists (RFC 5057). */
const DIALOG_GONE = new Set([404, 408, 410, 416, 480, 481, 482, 483, 484, 485, 502, 604]);

export interface ReInvite {
  session: Session;
  /** The media options of the new offer (hold, ICE restart). */
  options: Web.SessionDescriptionHandlerOptions;
  /** Whether the call is still there to be re-INVITEd; checked before the retry. */
  stillWanted: () => boolean;
  later: Later;
  /** Log texts: what was done, and the start of the line for an answer that refused it. */
  logs: { accepted: string; answered: string; notNow: string };
  onAccepted?: () => void;
  /** The far end no longer knows the dialog: the call cannot go on. */
  onDialogGone: () => void;
  /** Refused, or not sent, on the last try. */
  onGivenUp?: () => void;
}

/** Sends the re-INVITE; refused once, it is tried once more after the wait RFC 3261 14.1 gives. */
export function sendReInvite(request: ReInvite, retryOnRefusal = true): void {
  const { session, logs } = request;
  const refused = () => {
    rollBackRefusedOffer(session).catch((error: unknown) =>
      console.error('SIP Context: Failed to take back the refused offer:', error),
    );
    if (!retryOnRefusal || !request.stillWanted()) {
      request.onGivenUp?.();
      return;
    }
    // The caller waits 2.1-4 s and the callee 0-2 s, so the retries cannot cross.
    const wait = (session instanceof Inviter ? 2100 : 0) + Math.random() * 1900;
    request.later(wait, () => {
      if (request.stillWanted() && session.state === SessionState.Established) {
        sendReInvite(request, false);
      } else {
        request.onGivenUp?.();
      }
    });
  };
  attempt(() =>
    session.invite({
      sessionDescriptionHandlerOptions: request.options,
      requestDelegate: {
        onAccept: () => {
          console.log(logs.accepted);
          request.onAccepted?.();
        },
        onReject: ({ message }) => {
          const status = message.statusCode ?? 0;
          console.warn(`${logs.answered} ${status}`);
          if (DIALOG_GONE.has(status)) request.onDialogGone();
          else refused();
        },
      },
    }),
  ).catch((error: unknown) => {
    console.warn(logs.notNow, error);
    refused();
  });
}

/**
 * Takes back our offer that was refused or never sent: the library does not, and a peer connection
 * left waiting for an answer can neither answer the far end's next offer nor make its own.
 */
async function rollBackRefusedOffer(session: Session): Promise<void> {
  const peer = peerConnectionOf(session);
  if (peer?.signalingState === 'have-local-offer')
    await peer.setLocalDescription({ type: 'rollback' });
}
