import type { UserAgent } from 'sip.js';
import { parseDialogInfo } from './dialogInfo';
import {
  EventSubscription,
  type EventSubscriptionDelegate,
  type EventSubscriptionOptions,
} from './eventSubscription';
import { LineDialogs } from './lineDialogs';
import type { PresenceStore } from './presenceStore';
import { SendPacer } from './sendPacer';
import type { Phase, StopReason } from './subscriptionMachine';

/** Makes one subscription; tests give a fake. */
export type SubscriptionFactory = (
  userAgent: UserAgent,
  target: string,
  options: EventSubscriptionOptions,
  delegate: EventSubscriptionDelegate,
) => Pick<EventSubscription, 'start' | 'stop' | 'refresh'>;

const eventSubscription: SubscriptionFactory = (...args) => new EventSubscription(...args);

/** A contact's line to watch: its id and the SIP address of its extension. */
export interface WatchedLine {
  id: string;
  target: string;
}

const EXPIRES_S = 600;
/** New subscriptions start this far apart, so a reconnect or a PBX's 423 never sends a burst. */
export const LINE_SPREAD_MS = 100;
/**
 * After a start, the other lines wait for the PBX's first answer (at most this long): a PBX that
 * does not serve line status then hears one request however slowly it says so.
 */
export const FIRST_ANSWER_WAIT_MS = 5_000;
/** The answer that means the PBX does not serve the dialog event package at all. */
const BAD_EVENT = 489;

/** What a stopped lamp says in the contact's detail. */
function stoppedText(reason: StopReason | undefined): string {
  if (reason?.kind === 'terminated') {
    if (reason.reason === 'noresource') return 'The PBX knows no such line.';
    if (reason.reason === 'rejected') return 'The PBX refused to show this line.';
    return 'The PBX cannot show this line.';
  }
  if (reason?.status === 404) return 'The PBX knows no such line.';
  if (reason?.status === 403) return 'The PBX does not let you watch this line.';
  return `The PBX refused to show this line (${reason?.status ?? 'no answer'}).`;
}

interface Watched {
  target: string;
  run: ReturnType<SubscriptionFactory>;
  dialogs: LineDialogs;
}

/**
 * Watches the dialog state (RFC 4235) of the contacts' lines: one subscription per line, kept up
 * by itself, each new SUBSCRIBE `LINE_SPREAD_MS` after the last (so their refreshes stay spread
 * too), each line's lamp kept in the presence store. A PBX that answers 489 is taken not to offer
 * line status: nothing more is asked of it until the next `start`, and the store says so once.
 */
export class LineWatch {
  private userAgent: UserAgent | undefined;
  private readonly watched = new Map<string, Watched>();
  private readonly pacer = new SendPacer(LINE_SPREAD_MS, FIRST_ANSWER_WAIT_MS);
  private notOffered = false;

  constructor(
    private readonly store: PresenceStore,
    private readonly makeSubscription: SubscriptionFactory = eventSubscription,
  ) {}

  /** Subscribes to every line afresh on this user agent (after a registration or reconnect). */
  start(userAgent: UserAgent, lines: readonly WatchedLine[]): void {
    this.stop();
    this.userAgent = userAgent;
    this.notOffered = false;
    this.pacer.holdForFirstAnswer();
    this.sync(lines);
  }

  /** Follows a changed list: lines gone are dropped, new or renumbered lines are subscribed. */
  sync(lines: readonly WatchedLine[]): void {
    const wanted = new Map(lines.map((line) => [line.id, line.target]));
    for (const [id, { target }] of this.watched) {
      if (wanted.get(id) !== target) this.drop(id);
    }
    const userAgent = this.userAgent;
    if (!userAgent || this.notOffered) return;
    for (const line of lines) {
      if (!this.watched.has(line.id)) this.subscribe(userAgent, line);
    }
  }

  /** Ends every subscription (the user agent stopped or the phone is no longer registered). */
  stop(): void {
    this.dropAll();
    this.userAgent = undefined;
  }

  private dropAll(): void {
    for (const id of [...this.watched.keys()]) this.drop(id);
    this.pacer.clear();
  }

  private subscribe(userAgent: UserAgent, line: WatchedLine): void {
    const dialogs = new LineDialogs();
    const run = this.makeSubscription(
      userAgent,
      line.target,
      {
        event: 'dialog',
        accept: 'application/dialog-info+xml',
        expires: EXPIRES_S,
        pace: this.pacer.pace,
      },
      {
        onNotify: (body, first) => this.read(line.id, body, first),
        onPhase: (phase, reason) => this.phaseChanged(line.id, phase, reason),
      },
    );
    this.watched.set(line.id, { target: line.target, run, dialogs });
    run.start();
  }

  private read(id: string, body: string, first: boolean): void {
    this.pacer.answered();
    const line = this.watched.get(id);
    if (!line) return;
    if (first) line.dialogs.restart();
    // A notifier that knows of no dialog at the line may send no document at all.
    const document = body.trim() ? parseDialogInfo(body) : undefined;
    if (document === null) {
      console.warn('SIP Context: Ignored an unreadable dialog notification:', body.slice(0, 200));
      return;
    }
    const update = document ? line.dialogs.apply(document) : line.dialogs.applyEmpty();
    if (update.kind === 'needsFullState') line.run.refresh();
    if (update.kind !== 'shown') return;
    this.store.setLine(id, update.line);
    if (this.store.state.lineStatusUnavailable) this.store.update({ lineStatusUnavailable: false });
  }

  private phaseChanged(id: string, phase: Phase, reason: StopReason | undefined): void {
    if (phase === 'subscribing') return;
    this.pacer.answered();
    if (phase === 'waiting') this.store.setLine(id, { status: 'unknown', ringing: null });
    if (phase !== 'stopped') return;
    if (reason?.kind === 'refused' && reason.status === BAD_EVENT) {
      this.notServed();
      return;
    }
    this.store.setLine(id, { status: 'stopped', ringing: null, reason: stoppedText(reason) });
  }

  private notServed(): void {
    if (this.notOffered) return;
    console.warn(`SIP Context: The PBX does not offer line status (${BAD_EVENT}).`);
    this.notOffered = true;
    this.dropAll();
    this.store.update({ lineStatusUnavailable: true });
  }

  private drop(id: string): void {
    this.watched.get(id)?.run.stop();
    this.watched.delete(id);
    this.store.update((state) => {
      if (!(id in state.lines)) return {};
      const lines = { ...state.lines };
      delete lines[id];
      return { lines };
    });
  }
}
