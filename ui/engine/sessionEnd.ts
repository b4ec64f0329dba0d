import { Invitation, Inviter, SessionState, type Session } from 'sip.js';
import { attempt } from './attempt';

// Ending a SIP session, whatever its kind and state.

/** Ends a session the way its kind and state allow: decline, cancel or BYE. */
export function endSession(session: Session): void {
  const unanswered =
    session.state === SessionState.Initial || session.state === SessionState.Establishing;
  const over =
    session.state === SessionState.Terminating || session.state === SessionState.Terminated;
  if (over) return;
  const logFailure = (error: unknown) =>
    console.error('SIP Context: Failed to end the call:', error);
  if (session instanceof Invitation) {
    attempt(() => (unanswered ? session.reject() : session.bye())).catch(logFailure);
  } else if (session instanceof Inviter && unanswered) {
    attempt(() => session.cancel()).catch((error: unknown) =>
      disposeAfterFailedCancel(session, error),
    );
  } else {
    attempt(() => session.bye()).catch(logFailure);
  }
}

/**
 * Ends a session that can no longer be carried. A CANCEL whose answer can never come would keep the
 * session, and with it the microphone, waiting: its media are let go at once.
 */
export function releaseSession(session: Session): void {
  endSession(session);
  if (session instanceof Inviter && session.state === SessionState.Terminating) {
    session.dispose().catch((error: unknown) => console.error(error));
  }
}

function disposeAfterFailedCancel(inviter: Inviter, error: unknown): void {
  console.error('Inviter cancel failed, disposing:', error);
  inviter.dispose().catch((disposeError: unknown) => console.error(disposeError));
}
