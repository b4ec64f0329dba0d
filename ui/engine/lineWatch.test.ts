import type { UserAgent } from 'sip.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { EventSubscriptionDelegate } from './eventSubscription';
import {
  FIRST_ANSWER_WAIT_MS,
  LINE_RETRY_MS,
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
    };
    made.push(run);
    return { start: () => (run.started = true), stop: () => (run.stopped = true) };
  };
  store = new PresenceStore(storedPresenceState());
  watch = new LineWatch(store, factory);
});

afterEach(() => {
  watch.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('LineWatch', () => {
  it('subscribes to 100 lines one at a time, spread over time, to the dialog event', () => {
    watch.start(userAgent, lines(100));
    expect(made).toHaveLength(1);
    made[0].delegate.onNotify(idle);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 10);
    expect(made).toHaveLength(11);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 200);
    expect(made).toHaveLength(100);
    expect(new Set(made.map((run) => run.target)).size).toBe(100);
    expect(made.every((run) => run.event === 'dialog')).toBe(true);
  });

  it("shows each notification on the line's lamp", () => {
    watch.start(userAgent, lines(1));
    made[0].delegate.onNotify(ringing);
    expect(store.state.lines.c0).toEqual({
      status: 'ringing',
      ringing: { callId: 'c', localTag: 'l', remoteTag: 'r', caller: 'sip:2003@pbx' },
    });
    made[0].delegate.onNotify('not xml');
    expect(store.state.lines.c0.status).toBe('ringing');
    made[0].delegate.onNotify(idle);
    expect(store.state.lines.c0).toEqual({ status: 'idle', ringing: null });
    made[0].delegate.onNotify(ringing);
    made[0].delegate.onNotify('');
    expect(store.state.lines.c0).toEqual({ status: 'idle', ringing: null });
  });

  it.each([489, 404])(
    'takes a %i as line status not offered: one note, nothing more asked',
    (statusCode) => {
      watch.start(userAgent, lines(5));
      made[0].delegate.onRefused(statusCode);
      expect(store.state.lineStatusUnavailable).toBe(true);
      vi.advanceTimersByTime(LINE_RETRY_MS * 10);
      watch.sync(lines(8));
      vi.advanceTimersByTime(LINE_RETRY_MS * 10);
      expect(made).toHaveLength(1);
      expect(console.warn).toHaveBeenCalledTimes(1);
    },
  );

  it('asks a line again after another refusal or an end, not at once', () => {
    watch.start(userAgent, lines(2));
    made[0].delegate.onRefused(500);
    vi.advanceTimersByTime(LINE_SPREAD_MS);
    made[1].delegate.onNotify(idle);
    made[1].delegate.onEnded();
    expect(store.state.lines.c1.status).toBe('unknown');
    vi.advanceTimersByTime(LINE_RETRY_MS - LINE_SPREAD_MS - 1);
    expect(made).toHaveLength(2);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 2 + 1);
    expect(made.slice(2).map((run) => run.target)).toEqual(['sip:2100@pbx', 'sip:2101@pbx']);
    expect(store.state.lineStatusUnavailable).toBe(false);
  });

  it('drops a line switched off, and subscribes a renumbered one anew', () => {
    watch.start(userAgent, lines(2));
    made[0].delegate.onNotify(idle);
    vi.advanceTimersByTime(LINE_SPREAD_MS);
    watch.sync([{ id: 'c1', target: 'sip:2999@pbx' }]);
    vi.advanceTimersByTime(LINE_SPREAD_MS);
    expect(made[0].stopped).toBe(true);
    expect(store.state.lines).not.toHaveProperty('c0');
    expect(started().map((run) => run.target)).toEqual(['sip:2999@pbx']);
  });

  it('starts afresh, spread again, on a new registration', () => {
    watch.start(userAgent, lines(3));
    made[0].delegate.onNotify(idle);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 3);
    watch.start(userAgent, lines(3));
    expect(made.slice(0, 3).every((run) => run.stopped)).toBe(true);
    expect(started()).toHaveLength(1);
    made[3].delegate.onNotify(idle);
    vi.advanceTimersByTime(LINE_SPREAD_MS * 3);
    expect(started()).toHaveLength(3);
  });

  it('holds the other lines until the PBX answered the first, however slowly', () => {
    watch.start(userAgent, lines(3));
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS - 1);
    expect(made).toHaveLength(1);
    made[0].delegate.onRefused(489);
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS);
    expect(made).toHaveLength(1);

    // A PBX that never answers the first holds the others back only so long.
    watch.start(userAgent, lines(3));
    vi.advanceTimersByTime(FIRST_ANSWER_WAIT_MS + LINE_SPREAD_MS);
    expect(made.slice(1).map((run) => run.target)).toEqual(lines(3).map((line) => line.target));
  });
});
