import { describe, expect, it } from 'vitest';
import {
  BACKOFF_BASE_MS,
  BACKOFF_CAP_MS,
  QUICK_RETRY_GAP_MS,
  backoffMs,
  initialMachine,
  nextStep,
  parseSubscriptionState,
  type Machine,
  type Outcome,
  type Step,
} from './subscriptionMachine';

const NOW = 1_000_000;
/** The jitter at its middle: a first backoff is then 3/4 of the base. */
const half = () => 0.5;
const FIRST_BACKOFF = BACKOFF_BASE_MS * 0.75;

const live: Machine = { ...initialMachine(600), phase: 'live' };
const notified = (value: string): Outcome => ({
  kind: 'notified',
  header: parseSubscriptionState(value)!,
});
const refused = (status: number, more: Partial<Outcome> = {}): Outcome =>
  ({ kind: 'refused', status, ...more }) as Outcome;

describe('the next step of a subscription', () => {
  it.each<[string, Outcome, Machine['phase'], Step]>([
    [
      'active grants its time',
      notified('active;expires=600'),
      'live',
      { kind: 'refresh', afterMs: 540_000 },
    ],
    [
      'pending is live too',
      notified('pending;expires=120'),
      'live',
      { kind: 'refresh', afterMs: 108_000 },
    ],
    [
      'active without expires keeps ours',
      notified('active'),
      'live',
      { kind: 'refresh', afterMs: 540_000 },
    ],
    [
      'a tiny grant is refreshed no sooner than 5 s',
      notified('active;expires=2'),
      'live',
      { kind: 'refresh', afterMs: 5_000 },
    ],
    [
      'deactivated: at once',
      notified('terminated;reason=deactivated'),
      'waiting',
      { kind: 'subscribe', afterMs: 0 },
    ],
    [
      'timeout: at once',
      notified('terminated;reason=timeout'),
      'waiting',
      { kind: 'subscribe', afterMs: 0 },
    ],
    [
      'probation: after retry-after',
      notified('terminated;reason=probation;retry-after=30'),
      'waiting',
      { kind: 'subscribe', afterMs: 30_000 },
    ],
    [
      'giveup: after retry-after',
      notified('terminated;reason=giveup;retry-after=7'),
      'waiting',
      { kind: 'subscribe', afterMs: 7_000 },
    ],
    [
      'probation without retry-after: backoff',
      notified('terminated;reason=probation'),
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      'giveup without retry-after: backoff',
      notified('terminated;reason=giveup'),
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      'no reason: backoff',
      notified('terminated'),
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      'an unknown reason: backoff',
      notified('terminated;reason=maintenance'),
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      'rejected: stop',
      notified('terminated;reason=rejected'),
      'stopped',
      { kind: 'stop', reason: { kind: 'terminated', reason: 'rejected' } },
    ],
    [
      'noresource: stop',
      notified('terminated;reason=noresource'),
      'stopped',
      { kind: 'stop', reason: { kind: 'terminated', reason: 'noresource' } },
    ],
    [
      'invariant: stop',
      notified('terminated;reason=invariant'),
      'stopped',
      { kind: 'stop', reason: { kind: 'terminated', reason: 'invariant' } },
    ],
    [
      '403: stop',
      refused(403),
      'stopped',
      { kind: 'stop', reason: { kind: 'refused', status: 403 } },
    ],
    [
      '404: stop',
      refused(404),
      'stopped',
      { kind: 'stop', reason: { kind: 'refused', status: 404 } },
    ],
    [
      '489: stop',
      refused(489),
      'stopped',
      { kind: 'stop', reason: { kind: 'refused', status: 489 } },
    ],
    ['481 (dialog gone): at once', refused(481), 'waiting', { kind: 'subscribe', afterMs: 0 }],
    [
      '423 with a longer Min-Expires: at once',
      refused(423, { minExpires: 1800 }),
      'waiting',
      { kind: 'subscribe', afterMs: 0 },
    ],
    [
      '423 without Min-Expires: backoff',
      refused(423),
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      '423 asking for no more than we asked: backoff',
      refused(423, { minExpires: 600 }),
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      '503 with Retry-After: after it',
      refused(503, { retryAfter: 20 }),
      'waiting',
      { kind: 'subscribe', afterMs: 20_000 },
    ],
    ['500: backoff', refused(500), 'waiting', { kind: 'subscribe', afterMs: FIRST_BACKOFF }],
    [
      '408 (no answer): backoff',
      refused(408),
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      'no NOTIFY (Timer N): backoff',
      { kind: 'timedOut' },
      'waiting',
      { kind: 'subscribe', afterMs: FIRST_BACKOFF },
    ],
    [
      'a 2xx granting less: refresh sooner',
      { kind: 'accepted', expires: 300 },
      'live',
      { kind: 'refresh', afterMs: 270_000 },
    ],
    ['a 2xx without Expires: as it was', { kind: 'accepted' }, 'live', { kind: 'none' }],
  ])('%s', (_, outcome, phase, step) => {
    const next = nextStep(live, outcome, NOW, half);
    expect(next.step).toEqual(step);
    expect(next.machine.phase).toBe(phase);
  });

  it('is subscribing once a new SUBSCRIBE went out, from waiting or live alike', () => {
    for (const phase of ['waiting', 'live'] as const) {
      expect(nextStep({ ...live, phase }, { kind: 'sent' }, NOW, half)).toEqual({
        machine: { ...live, phase: 'subscribing' },
        step: { kind: 'none' },
      });
    }
  });

  it('asks for the Min-Expires of a 423 from then on, capped at a day', () => {
    expect(nextStep(live, refused(423, { minExpires: 1800 }), NOW, half).machine.expires).toBe(
      1800,
    );
    expect(nextStep(live, refused(423, { minExpires: 9e9 }), NOW, half).machine.expires).toBe(
      86_400,
    );
  });

  it('takes a 2xx before the first NOTIFY only as a grant, not as live', () => {
    const starting = initialMachine(600);
    expect(nextStep(starting, { kind: 'accepted', expires: 600 }, NOW, half)).toEqual({
      machine: starting,
      step: { kind: 'none' },
    });
  });

  it('follows an end "at once" only once a minute; sooner ends back off', () => {
    const first = nextStep(live, notified('terminated;reason=timeout'), NOW, half);
    const second = nextStep(
      first.machine,
      notified('terminated;reason=deactivated'),
      NOW + 500,
      half,
    );
    expect(second.step).toEqual({ kind: 'subscribe', afterMs: FIRST_BACKOFF });
    const later = nextStep(
      second.machine,
      notified('terminated;reason=timeout'),
      NOW + QUICK_RETRY_GAP_MS,
      half,
    );
    expect(later.step).toEqual({ kind: 'subscribe', afterMs: 0 });
  });

  it('backs off doubling, capped, and starts again from the base once live', () => {
    let machine = live;
    const waits: number[] = [];
    for (let i = 0; i < 12; i++) {
      const next = nextStep(machine, refused(500), NOW, () => 0.999999);
      machine = next.machine;
      if (next.step.kind === 'subscribe') waits.push(next.step.afterMs);
    }
    expect(waits.slice(0, 4)).toEqual([5_000, 10_000, 20_000, 40_000]);
    expect(Math.max(...waits)).toBe(BACKOFF_CAP_MS);
    machine = nextStep(machine, notified('active;expires=600'), NOW, half).machine;
    expect(nextStep(machine, refused(500), NOW, half).step).toEqual({
      kind: 'subscribe',
      afterMs: FIRST_BACKOFF,
    });
  });

  it('spreads the retries of many lines between half and the whole of the wait', () => {
    const waits = Array.from({ length: 100 }, (_, i) => backoffMs(3, () => i / 100));
    expect(Math.min(...waits)).toBe(10_000);
    expect(Math.max(...waits)).toBeLessThan(20_000);
    expect(new Set(waits).size).toBe(100);
  });

  it('stays stopped whatever comes after', () => {
    const stopped = nextStep(live, refused(403), NOW, half).machine;
    expect(nextStep(stopped, notified('active;expires=600'), NOW, half).step).toEqual({
      kind: 'none',
    });
    expect(nextStep(stopped, { kind: 'timedOut' }, NOW, half).machine.phase).toBe('stopped');
  });
});

describe('parseSubscriptionState', () => {
  it.each([
    ['active;expires=600', { state: 'active', expires: 600 }],
    [
      'Terminated; Reason=Probation; Retry-After=30',
      { state: 'terminated', reason: 'probation', retryAfter: 30 },
    ],
    ['terminated;reason=timeout;expires=0', { state: 'terminated', reason: 'timeout', expires: 0 }],
    ['pending;expires=-5;retry-after=x', { state: 'pending' }],
    ['terminated;reason=<script>', { state: 'terminated' }],
  ])('reads %s', (value, expected) => {
    expect(parseSubscriptionState(value)).toEqual(expected);
  });

  it.each([undefined, '', 'open', 'activeish;expires=1'])('refuses %s', (value) => {
    expect(parseSubscriptionState(value)).toBeNull();
  });
});
