// What one event subscription (RFC 6665) does next, whatever the notifier answered: a table from
// each outcome to the next step and its time. No SIP.js here, so it reads and tests on its own.
//
//   subscribing ──NOTIFY active/pending──▶ live ──refresh due──▶ live (refresh in the dialog)
//        ▲  │                                │
//        │  │ refused, no NOTIFY,            │ terminated, refresh refused or unanswered
//        │  ▼ terminated                     ▼
//        └─ waiting ◀────────────────────────┘
//              └─ rejected, noresource, invariant, 403, 404, 489 ──▶ stopped (for good)

/** A parsed Subscription-State header; times in seconds. */
export interface SubscriptionStateHeader {
  state: 'active' | 'pending' | 'terminated';
  reason?: string;
  expires?: number;
  retryAfter?: number;
}

export type Phase = 'subscribing' | 'live' | 'waiting' | 'stopped';

/** Why a subscription stopped for good: the notifier's reason, or the status that refused it. */
export type StopReason =
  | { kind: 'terminated'; reason: 'rejected' | 'noresource' | 'invariant' }
  | { kind: 'refused'; status: number };

export type Outcome =
  /** A new SUBSCRIBE went out. */
  | { kind: 'sent' }
  | { kind: 'notified'; header: SubscriptionStateHeader }
  /** A 2xx to a SUBSCRIBE, with the duration it granted. */
  | { kind: 'accepted'; expires?: number }
  | { kind: 'refused'; status: number; minExpires?: number; retryAfter?: number }
  /** No NOTIFY after a SUBSCRIBE (Timer N), or the dialog was lost. */
  | { kind: 'timedOut' };

export type Step =
  /** Refresh the live dialog after this wait. */
  | { kind: 'refresh'; afterMs: number }
  /** Drop any dialog and send a new SUBSCRIBE (for `Machine.expires`) after this wait. */
  | { kind: 'subscribe'; afterMs: number }
  | { kind: 'stop'; reason: StopReason }
  | { kind: 'none' };

export interface Machine {
  phase: Phase;
  /** The Expires the next SUBSCRIBE asks for, in seconds. */
  expires: number;
  /** Failures in a row, for the backoff. */
  failures: number;
  /** When a subscription ended by the notifier was last sent again at once (ms). */
  quickRetryAt: number;
}

export const BACKOFF_BASE_MS = 5_000;
export const BACKOFF_CAP_MS = 15 * 60_000;
/** An end the notifier asks to follow at once is followed at once only this seldom; else backoff. */
export const QUICK_RETRY_GAP_MS = 60_000;
/** A refresh goes out at this share of the granted time, never sooner than the floor after it. */
const REFRESH_SHARE = 0.9;
const REFRESH_FLOOR_MS = 5_000;
/** A Min-Expires or retry-after beyond a day is taken as a day. */
const LONGEST_S = 86_400;

type TerminatedAction = 'again' | 'later' | 'stop';

/** What an end by the notifier asks of the subscriber, by its reason; other reasons: later. */
const ON_TERMINATED: Readonly<Record<string, TerminatedAction>> = {
  deactivated: 'again',
  timeout: 'again',
  probation: 'later',
  giveup: 'later',
  rejected: 'stop',
  noresource: 'stop',
  invariant: 'stop',
};

/** Refusals that no retry will change: not allowed, no such resource, event not served. */
const FINAL_REFUSALS = new Set([403, 404, 489]);
const INTERVAL_TOO_BRIEF = 423;
/** The notifier no longer knows the dialog: subscribe anew. */
const NO_SUCH_DIALOG = 481;

export function initialMachine(expires: number): Machine {
  return { phase: 'subscribing', expires, failures: 0, quickRetryAt: -Infinity };
}

/** The wait before the `failures`-th retry in a row: doubling from the base, capped, jittered. */
export function backoffMs(failures: number, random: () => number): number {
  const ceiling = Math.min(BACKOFF_CAP_MS, BACKOFF_BASE_MS * 2 ** Math.max(0, failures - 1));
  return Math.round(ceiling * (0.5 + 0.5 * random()));
}

export function refreshMs(expiresS: number): number {
  return Math.max(REFRESH_FLOOR_MS, Math.round(expiresS * 1000 * REFRESH_SHARE));
}

interface Transition {
  machine: Machine;
  step: Step;
}

/**
 * The next state and step after `outcome` at time `now` (ms). A stopped subscription stays so.
 * `random` gives the jitter, in [0, 1).
 */
export function nextStep(
  machine: Machine,
  outcome: Outcome,
  now: number,
  random: () => number,
): Transition {
  if (machine.phase === 'stopped') return { machine, step: { kind: 'none' } };
  switch (outcome.kind) {
    case 'sent':
      return { machine: { ...machine, phase: 'subscribing' }, step: { kind: 'none' } };
    case 'notified':
      return notified(machine, outcome.header, now, random);
    case 'accepted':
      // The NOTIFY's expires, when it comes, is the notifier's last word; this one only shortens.
      return machine.phase === 'live' && outcome.expires !== undefined
        ? { machine, step: { kind: 'refresh', afterMs: refreshMs(outcome.expires) } }
        : { machine, step: { kind: 'none' } };
    case 'refused':
      return refused(machine, outcome, now, random);
    case 'timedOut':
      return later(machine, undefined, random);
  }
}

function notified(
  machine: Machine,
  header: SubscriptionStateHeader,
  now: number,
  random: () => number,
): Transition {
  if (header.state !== 'terminated') {
    const live = { ...machine, phase: 'live' as const, failures: 0 };
    return {
      machine: live,
      step: { kind: 'refresh', afterMs: refreshMs(header.expires ?? machine.expires) },
    };
  }
  const action = ON_TERMINATED[header.reason ?? ''] ?? 'later';
  if (action === 'stop') {
    const reason = header.reason as 'rejected' | 'noresource' | 'invariant';
    return stop(machine, { kind: 'terminated', reason });
  }
  if (action === 'again' && header.retryAfter === undefined) return again(machine, now, random);
  return later(machine, header.retryAfter, random);
}

function refused(
  machine: Machine,
  outcome: Extract<Outcome, { kind: 'refused' }>,
  now: number,
  random: () => number,
): Transition {
  const { status, minExpires, retryAfter } = outcome;
  if (FINAL_REFUSALS.has(status)) return stop(machine, { kind: 'refused', status });
  if (status === INTERVAL_TOO_BRIEF && minExpires !== undefined && minExpires > machine.expires) {
    const longer = {
      ...machine,
      phase: 'waiting' as const,
      expires: Math.min(minExpires, LONGEST_S),
    };
    return { machine: longer, step: { kind: 'subscribe', afterMs: 0 } };
  }
  if (status === NO_SUCH_DIALOG) return again(machine, now, random);
  return later(machine, retryAfter, random);
}

/** Subscribe again at once, unless the last quick retry was recent: then as after a failure. */
function again(machine: Machine, now: number, random: () => number): Transition {
  if (now - machine.quickRetryAt < QUICK_RETRY_GAP_MS) return later(machine, undefined, random);
  return {
    machine: { ...machine, phase: 'waiting', quickRetryAt: now },
    step: { kind: 'subscribe', afterMs: 0 },
  };
}

/** Subscribe again after the notifier's retry-after, or else after the backoff. */
function later(
  machine: Machine,
  retryAfterS: number | undefined,
  random: () => number,
): Transition {
  const failures = machine.failures + 1;
  const afterMs =
    retryAfterS !== undefined
      ? Math.min(retryAfterS, LONGEST_S) * 1000
      : backoffMs(failures, random);
  return {
    machine: { ...machine, phase: 'waiting', failures },
    step: { kind: 'subscribe', afterMs },
  };
}

function stop(machine: Machine, reason: StopReason): Transition {
  return { machine: { ...machine, phase: 'stopped' }, step: { kind: 'stop', reason } };
}

const NUMBER = /^\d{1,10}$/;

/**
 * Reads a Subscription-State header value ("active;expires=600", "terminated;reason=timeout",
 * "terminated;reason=probation;retry-after=30"); null when its state is none of the three.
 * Parameter names and values are matched without regard to case; unreadable numbers are left out.
 */
export function parseSubscriptionState(value: string | undefined): SubscriptionStateHeader | null {
  if (!value) return null;
  const [stateText, ...params] = value.split(';').map((part) => part.trim().toLowerCase());
  if (stateText !== 'active' && stateText !== 'pending' && stateText !== 'terminated') return null;
  const header: SubscriptionStateHeader = { state: stateText };
  for (const param of params) {
    const [name, raw = ''] = param.split('=', 2).map((part) => part.trim());
    if (name === 'reason' && /^[a-z0-9-]{1,32}$/.test(raw)) header.reason = raw;
    if (name === 'expires' && NUMBER.test(raw)) header.expires = Number(raw);
    if (name === 'retry-after' && NUMBER.test(raw)) header.retryAfter = Number(raw);
  }
  return header;
}
