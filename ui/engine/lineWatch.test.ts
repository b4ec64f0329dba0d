import type { UserAgent } from 'sip.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EventSubscriptionDelegate } from './eventSubscription';
import {
  FIRST_ANSWER_WAIT_MS,
  LINE_SPREAD_MS,
  LineWatch,
  type SubscriptionFactory,
} from './lineWatch';
import { PresenceStore, storedPresenceState } from './presenceStore';

interface FakeSubscription {
  target: string;
  event: string;
  delegate: EventSubscriptionDelegate;
  started: boolean;
  stopped: boolean;
  refreshes: number;
}

const userAgent = {} as UserAgent;
const idle = '<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="0" state="full"/>';
const ringing = `<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="1" state="full">
  <dialog id="x" call-id="c" local-tag="l" remote-tag="r" direction="recipient"><state>early</state><remote><identity>sip:2003@pbx</identity></remote></dialog>
</dialog-info>`;

let made: FakeSubscription[];
let store: PresenceStore;
let watch: LineWatch;
const lines = (count: number) =>
  Array.from({ length: count }, (_, i) => ({ id: `c${i}`, target: `sip:${2100 + i}@pbx` }));
const started = () => made.filter((run) => run.started && !run.stopped);
const partial = (version: number, dialogs: string) =>
  `<dialog-info xmlns="urn:ietf:params:xml:ns:dialog-info" version="${version}" state="partial">${dialogs}</dialog-info>`;
const ringingDialog = (id: string, state = 'early') =>
  `<dialog id="${id}" call-id="c-${id}" local-tag="l" remote-tag="r" direction="recipient"><state>${state}</state><remote><identity>sip:2003@pbx</identity></remote></dialog>`;
const outgoing = (id: string, state: string) =>
  `<dialog id="${id}" direction="initiator"><state>${state}</state></dialog>`;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  made = [];
  const factory: SubscriptionFactory = (_, target, options, delegate) => {
    const run: FakeSubscription = {
      target,
      event: options.event,
      delegate,
      started: false,
      stopped: false,
      refreshes: 0,
    };
    made.push(run);
    return {
      start: () => options.pace!(() => (run.started = true)),
      stop: () => (run.stopped = true),
      refresh: () => run.refreshes++,
    };
  };
  store = new PresenceStore(storedPresenceState());
  watch = new LineWatch(store, factory);
});

afterEach(() => {
  watch.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const sentCount = () => made.filter((run) => run.started).length;
const refused = (status: number) => ({ kind: 'refused' as const, status });

describe('LineWatch', () => {
  it('subscribes to 100 lines one at a time, spread over time, to the dialog event', () => {
    watch.start(userAgent, lines(100));
    expect(sentCount()).toBe(1);
    made[0].delegate.onNotify(idle, true);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 10);
    expect(sentCount()).toBe(11);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 200);
    expect(sentCount()).toBe(100);
    expect(new Set(made.map((run) => run.target)).size).toBe(100);
    expect(made.every((run) => run.event === 'dialog')).toBe(true);
  });

  it("shows each notification on the line's lamp", () => {
    watch.start(userAgent, lines(1));
    made[0].delegate.onNotify(ringing, true);
    expect(store.state.lines.c0).toEqual({
      status: 'ringing',
      ringing: { callId: 'c', localTag: 'l', remoteTag: 'r', caller: 'sip:2003@pbx' },
    });
    made[0].delegate.onNotify('not xml', false);
    expect(store.state.lines.c0.status).toBe('ringing');
    made[0].delegate.onNotify(idle.replace('version="0"', 'version="2"'), false);
    expect(store.state.lines.c0).toEqual({ status: 'idle', ringing: null });
    made[0].delegate.onNotify('', false);
    expect(store.state.lines.c0).toEqual({ status: 'idle', ringing: null });
  });

  it('follows partial state in version order, and asks for full state after a gap', () => {
    watch.start(userAgent, lines(1));
    const line = made[0];
    const status = () => store.state.lines.c0.status;
    line.delegate.onNotify(idle, true);
    line.delegate.onNotify(partial(1, outgoing('a', 'confirmed')), false);
    expect(status()).toBe('busy');
    line.delegate.onNotify(partial(2, ringingDialog('b')), false);
    expect(status()).toBe('ringing');
    // A late copy of an older version changes nothing.
    line.delegate.onNotify(partial(1, outgoing('a', 'terminated')), false);
    expect(status()).toBe('ringing');
    line.delegate.onNotify(partial(3, ringingDialog('b', 'terminated')), false);
    expect(status()).toBe('busy');
    expect(line.refreshes).toBe(0);
    line.delegate.onNotify(partial(5, outgoing('a', 'terminated')), false);
    expect(status()).toBe('busy');
    expect(line.refreshes).toBe(1);
    // A new dialog of the subscription starts its versions afresh.
    line.delegate.onNotify(idle, true);
    expect(status()).toBe('idle');
  });

  it('takes a 489 as line status not offered: one note, nothing more asked', () => {
    watch.start(userAgent, lines(5));
    made[0].delegate.onPhase('stopped', refused(489));
    expect(store.state.lineStatusUnavailable).toBe(true);
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS * 10);
    watch.sync(lines(8));
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS * 10);
    expect(sentCount()).toBe(1);
    expect(made.slice(0, 5).every((run) => run.stopped)).toBe(true);
    expect(console.warn).toHaveBeenCalledTimes(1);
  });

  it.each([
    [refused(404), 'The PBX knows no such line.'],
    [refused(403), 'The PBX does not let you watch this line.'],
    [{ kind: 'terminated', reason: 'noresource' } as const, 'The PBX knows no such line.'],
    [{ kind: 'terminated', reason: 'rejected' } as const, 'The PBX refused to show this line.'],
  ])('shows a line stopped for good on its lamp with the reason (%o)', (reason, text) => {
    watch.start(userAgent, lines(2));
    made[0].delegate.onNotify(ringing, true);
    made[0].delegate.onPhase('stopped', reason);
    expect(store.state.lines.c0).toEqual({ status: 'stopped', ringing: null, reason: text });
    vi.advanceTimersByTime(LINE_SPREAD_MS);
    expect(sentCount()).toBe(2);
    expect(store.state.lineStatusUnavailable).toBe(false);
  });

  it('shows a line unknown, not its last colour, while its subscription is made again', () => {
    watch.start(userAgent, lines(1));
    made[0].delegate.onNotify(ringing, true);
    made[0].delegate.onPhase('waiting');
    expect(store.state.lines.c0).toEqual({ status: 'unknown', ringing: null });
  });

  it('drops a line switched off, and subscribes a renumbered one anew', () => {
    watch.start(userAgent, lines(2));
    made[0].delegate.onNotify(idle, true);
    vi.advanceTimersByTime(LINE_SPREAD_MS);
    watch.sync([{ id: 'c1', target: 'sip:2999@pbx' }]);
    vi.advanceTimersByTime(LINE_SPREAD_MS);
    expect(made[0].stopped).toBe(true);
    expect(store.state.lines).not.toHaveProperty('c0');
    expect(started().map((run) => run.target)).toEqual(['sip:2999@pbx']);
  });

  it('starts afresh, spread again, on a new registration', () => {
    watch.start(userAgent, lines(3));
    made[0].delegate.onNotify(idle, true);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 3);
    watch.start(userAgent, lines(3));
    expect(made.slice(0, 3).every((run) => run.stopped)).toBe(true);
    expect(started()).toHaveLength(1);
    made[3].delegate.onNotify(idle, true);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 3);
    expect(started()).toHaveLength(3);
  });

  it('holds the other lines until the PBX answered the first, however slowly', () => {
    watch.start(userAgent, lines(3));
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS - 1);
    expect(sentCount()).toBe(1);
    made[0].delegate.onPhase('stopped', refused(489));
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS);
    expect(sentCount()).toBe(1);

    // A PBX that never answers the first holds the others back only so long.
    watch.start(userAgent, lines(3));
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS + LINE_SPREAD_MS);
    expect(started().map((run) => run.target)).toEqual(lines(3).map((line) => line.target));
  });
});
