import type { UserAgent } from 'sip.js';
import { parseDialogInfo } from './dialogInfo';
import {
  EventSubscription,
  type EventSubscriptionDelegate,
  type EventSubscriptionOptions,
} from './eventSubscription';
import type { PresenceStore } from './presenceStore';

/** Makes one subscription; tests give a fake. */
export type SubscriptionFactory = (
  userAgent: UserAgent,
  target: string,
  options: EventSubscriptionOptions,
  delegate: EventSubscriptionDelegate,
) => Pick<EventSubscription, 'start' | 'stop'>;

const eventSubscription: SubscriptionFactory = (...args) => new EventSubscription(...args);

/** A contact's line to watch: its id and the SIP address of its extension. */
export interface WatchedLine {
  id: string;
  target: string;
}

const EXPIRES_S = 600;
/** New subscriptions start this far apart, so a reconnect never sends a burst of them. */
export const LINE_SPREAD_MS = 100;
/**
 * After a start, the other lines wait for the PBX's first answer (at most this long): a PBX that
 * does not serve line status then hears one request however slowly it says so.
 */
export const FIRST_ANSWER_WAIT_MS = 5_000;
/** Wait before subscribing to a line again after its subscription ended by itself. */
export const LINE_RETRY_MS = 30_000;
/** Answers that mean the PBX does not serve the dialog event package at all. */
const NOT_OFFERED = new Set([404, 489]);

/**
 * Watches the dialog state (RFC 4235) of the contacts' lines: one subscription per line, started
 * one at a time `LINE_SPREAD_MS` apart (so their refreshes stay spread too), each line's lamp
 * kept in the presence store. A PBX that answers 404 or 489 is taken not to offer line status:
 * nothing more is asked of it until the next `start`, and the store says so once.
 */
export class LineWatch {
  private userAgent: UserAgent | undefined;
  private readonly subscriptions = new Map<
    string,
    { target: string; run: ReturnType<SubscriptionFactory> }
  >();
  private queue: WatchedLine[] = [];
  private pumpTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly retryTimers = new Map<string, ReturnType<typeof setTimeout>>();
  private notOffered = false;
  private awaitingFirstAnswer = false;

  constructor(
    private readonly store: PresenceStore,
    private readonly makeSubscription: SubscriptionFactory = eventSubscription,
  ) {}

  /** Subscribes to every line afresh on this user agent (after a registration or reconnect). */
  start(userAgent: UserAgent, lines: readonly WatchedLine[]): void {
    this.stop();
    this.userAgent = userAgent;
    this.notOffered = false;
    this.awaitingFirstAnswer = true;
    this.sync(lines);
  }

  /** Follows a changed list: lines gone are dropped, new or renumbered lines are subscribed. */
  sync(lines: readonly WatchedLine[]): void {
    const wanted = new Map(lines.map((line) => [line.id, line.target]));
    for (const [id, { target }] of this.subscriptions) {
      if (wanted.get(id) !== target) this.drop(id);
    }
    for (const id of this.retryTimers.keys()) if (!wanted.has(id)) this.drop(id);
    this.queue = this.queue.filter((line) => wanted.get(line.id) === line.target);
    if (!this.userAgent || this.notOffered) return;
    for (const line of lines) {
      const queued = this.queue.some((entry) => entry.id === line.id);
      if (!this.subscriptions.has(line.id) && !this.retryTimers.has(line.id) && !queued) {
        this.queue.push(line);
      }
    }
    this.pump();
  }

  /** Ends every subscription (the user agent stopped or the phone is no longer registered). */
  stop(): void {
    this.dropAll();
    this.userAgent = undefined;
  }

  private dropAll(): void {
    for (const id of [...this.subscriptions.keys(), ...this.retryTimers.keys()]) this.drop(id);
    this.queue = [];
    if (this.pumpTimer !== undefined) clearTimeout(this.pumpTimer);
    this.pumpTimer = undefined;
  }

  private pump(): void {
    if (this.pumpTimer !== undefined) return;
    const line = this.queue.shift();
    if (!line || !this.userAgent) return;
    this.subscribe(this.userAgent, line);
    this.pumpNext(this.awaitingFirstAnswer ? FIRST_ANSWER_WAIT_MS : LINE_SPREAD_MS);
  }

  private pumpNext(delay: number): void {
    clearTimeout(this.pumpTimer);
    this.pumpTimer = setTimeout(() => {
      this.pumpTimer = undefined;
      this.awaitingFirstAnswer = false;
      this.pump();
    }, delay);
  }

  /** The PBX answered a subscription: the lines still waiting follow at the usual spread. */
  private answered(): void {
    if (!this.awaitingFirstAnswer) return;
    this.awaitingFirstAnswer = false;
    if (this.pumpTimer !== undefined) this.pumpNext(LINE_SPREAD_MS);
  }

  private subscribe(userAgent: UserAgent, line: WatchedLine): void {
    const run = this.makeSubscription(
      userAgent,
      line.target,
      { event: 'dialog', accept: 'application/dialog-info+xml', expires: EXPIRES_S },
      {
        onNotify: (body) => this.read(line.id, body),
        onRefused: (statusCode) => this.refused(line, statusCode),
        onEnded: () => this.retryLater(line),
      },
    );
    this.subscriptions.set(line.id, { target: line.target, run });
    run.start();
  }

  private read(id: string, body: string): void {
    this.answered();
    // A notifier that knows of no dialog at the line may send no document at all.
    const state = body.trim() ? parseDialogInfo(body) : { status: 'idle' as const, ringing: null };
    if (!state) {
      console.warn('SIP Context: Ignored an unreadable dialog notification:', body.slice(0, 200));
      return;
    }
    this.store.setLine(id, state);
    if (this.store.state.lineStatusUnavailable) this.store.update({ lineStatusUnavailable: false });
  }

  private refused(line: WatchedLine, statusCode: number): void {
    this.subscriptions.delete(line.id);
    if (!NOT_OFFERED.has(statusCode)) {
      this.answered();
      console.warn(`SIP Context: The line status of ${line.target} was refused (${statusCode}).`);
      this.retryLater(line);
      return;
    }
    if (this.notOffered) return;
    console.warn(`SIP Context: The PBX does not offer line status (${statusCode}).`);
    this.notOffered = true;
    this.dropAll();
    this.store.update({ lineStatusUnavailable: true });
  }

  private retryLater(line: WatchedLine): void {
    this.answered();
    this.subscriptions.delete(line.id);
    this.store.setLine(line.id, { status: 'unknown', ringing: null });
    const timer = setTimeout(() => {
      this.retryTimers.delete(line.id);
      if (this.notOffered) return;
      this.queue.push(line);
      this.pump();
    }, LINE_RETRY_MS);
    this.retryTimers.set(line.id, timer);
  }

  private drop(id: string): void {
    this.subscriptions.get(id)?.run.stop();
    this.subscriptions.delete(id);
    clearTimeout(this.retryTimers.get(id));
    this.retryTimers.delete(id);
    this.store.update((state) => {
      if (!(id in state.lines)) return {};
      const lines = { ...state.lines };
      delete lines[id];
      return { lines };
    });
  }
}
