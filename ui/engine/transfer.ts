import { URI, type Session } from 'sip.js';
import { attempt } from './attempt';

// Passing a call on by REFER: the request, and the far end's reports of the call it placed for us
// (NOTIFY with a message/sipfrag body holding that call's status line).

/** What the user reads while a transfer is on its way and once it failed. */
export const TRANSFERRING = 'Transferring…';
export const TRANSFERRED = 'Transferred';
/** How long a transfer waits for the far end's final report before it counts as not answered. */
export const TRANSFER_OUTCOME_LIMIT_MS = 30_000;
/** The status a transfer ends with when no final report came in time. */
const NO_OUTCOME_STATUS = 408;

/** What the user reads while the far end's transfer target is being called for us. */
export const passedOnBy = (who: string) => `Passed on by ${who}`;

/** What the user is told when the far end asked to pass the call somewhere the phone will not go. */
export const refusedTransferNotice = (target: string) =>
  `The other party asked to pass this call on to ${target}. The phone follows a transfer only on an answered call and only within your own domain, so the call goes on as it was.`;

/**
 * Whether a REFER's target may be called with our account: a SIP address, with a user, in the
 * account's own domain. Anything else (another domain, a tel: or web address) could run up charges
 * or reach somewhere the PBX never meant to route us.
 */
export function inOwnDomain(target: URI, domain: string): boolean {
  return (
    (target.scheme === 'sip' || target.scheme === 'sips') &&
    Boolean(target.user) &&
    Boolean(domain) &&
    target.host.toLowerCase() === domain.toLowerCase()
  );
}

/** Why the far end could not reach the transfer target, in the words of the call screen. */
export function transferFailure(statusCode: number): string {
  switch (statusCode) {
    case 486:
    case 600:
      return 'busy';
    case 603:
      return 'declined';
    case 404:
    case 484:
    case 604:
      return 'not found';
    case 408:
    case 480:
    case 487:
      return 'no answer';
    default:
      return 'failed';
  }
}

/** The status code of a sipfrag body ("SIP/2.0 180 Ringing"), or undefined when it holds none. */
export function sipfragStatus(body: string): number | undefined {
  const match = /^SIP\/2\.0\s+(\d{3})\b/.exec(body.trim());
  return match ? Number(match[1]) : undefined;
}

/**
 * A Refer-To naming `aor` with a Replaces of `session`'s dialog: the referred party calls the
 * address of record (which the PBX can route, unlike a WebSocket phone's contact) and replaces our
 * call there. The library writes a URI target as it is, so this one brings its own angle brackets.
 */
export function replacingTarget(aor: URI, session: Session): URI {
  const dialog = session.dialog;
  if (!dialog) throw new Error('The call to replace is not answered.');
  const replaces = encodeURIComponent(
    `${dialog.callId};to-tag=${dialog.remoteTag};from-tag=${dialog.localTag}`,
  );
  const target = new URI(aor.scheme, aor.user ?? '', aor.host, aor.port);
  target.setHeader('Replaces', replaces);
  target.toString = () => `<${URI.prototype.toString.call(target)}>`;
  return target;
}

export interface ReferReports {
  /** The final status of the call placed for us, or of the REFER when it was refused. */
  onOutcome: (statusCode: number) => void;
  /** Runs `run` in `ms`; returns what cancels it. */
  later: (ms: number, run: () => void) => () => void;
}

/**
 * Sends a REFER of `session` to `target` and reports the outcome once: the far end's final report,
 * or 408 when none came within `TRANSFER_OUTCOME_LIMIT_MS`.
 */
export function sendRefer(session: Session, target: URI, reports: ReferReports): void {
  let reported = false;
  const report = (statusCode: number) => {
    if (reported) return;
    reported = true;
    stopWaiting();
    reports.onOutcome(statusCode);
  };
  const stopWaiting = reports.later(TRANSFER_OUTCOME_LIMIT_MS, () => {
    console.warn('SIP Context: The far end never reported how the transfer went.');
    report(NO_OUTCOME_STATUS);
  });
  attempt(() =>
    session.refer(target, {
      requestDelegate: {
        onReject: ({ message }) => report(message.statusCode ?? 500),
      },
      onNotify: (notification) => {
        void notification.accept();
        const status = sipfragStatus(notification.request.body ?? '');
        if (status !== undefined && status >= 200) report(status);
      },
    }),
  ).catch((error: unknown) => {
    console.error('SIP Context: The transfer could not be sent:', error);
    report(500);
  });
}
