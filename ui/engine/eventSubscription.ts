import { Core, UserAgent } from 'sip.js';
import {
  initialMachine,
  nextStep,
  parseSubscriptionState,
  type Machine,
  type Outcome,
  type Phase,
  type StopReason,
} from './subscriptionMachine';

/** What a subscription reports: each notification's body, and each change of its phase. */
export interface EventSubscriptionDelegate {
  /** A NOTIFY's body; `first` for the first one of a new dialog, whose versions start afresh. */
  onNotify(body: string, first: boolean): void;
  /**
   * The subscription sent a new SUBSCRIBE, went live, is waiting to subscribe again, or stopped
   * for good (`reason`).
   */
  onPhase(phase: Phase, reason?: StopReason): void;
}

/** Gives a new SUBSCRIBE its turn (owners spread many over time); returns a way to take it back. */
export type Pace = (send: () => void) => () => void;

export interface EventSubscriptionOptions {
  event: string;
  /** The body type asked for in Accept. */
  accept: string;
  /** The Expires asked for, in seconds, until the notifier asks for longer (423). */
  expires: number;
  pace?: Pace;
  /** Jitter of the backoff, in [0, 1). */
  random?: () => number;
}

type CoreSubscription = Core.Subscription;
type OutgoingSubscribe = Core.OutgoingSubscribeRequest;
type IncomingResponse = Core.IncomingResponse;

const atOnce: Pace = (send) => {
  send();
  return () => {};
};

/** A number header of a response (Min-Expires, Retry-After), when it is one. */
function numberHeader(response: IncomingResponse, name: string): number | undefined {
  const value = /^\s*(\d{1,10})/.exec(response.message.getHeader(name) ?? '')?.[1];
  return value === undefined ? undefined : Number(value);
}

function refusal(response: IncomingResponse): Outcome {
  return {
    kind: 'refused',
    status: response.message.statusCode ?? 0,
    minExpires: numberHeader(response, 'Min-Expires'),
    retryAfter: numberHeader(response, 'Retry-After'),
  };
}

/**
 * One event subscription (RFC 6665) on the user agent's core, kept up until `stop`: refreshed in
 * its dialog before it expires, subscribed again as the notifier's answers ask (the steps are
 * `subscriptionMachine`'s), stopped for good only by a final refusal or end.
 *
 * The core is used rather than SIP.js's `Subscriber`, which hides the status of a refused
 * SUBSCRIBE. Refreshes are ours too: SIP.js's own refresh asks for the first Expires for ever and
 * ignores a 423. A NOTIFY that ends the subscription disposes SIP.js's dialog without telling its
 * delegate, so every NOTIFY's Subscription-State is read here.
 */
export class EventSubscription {
  private machine: Machine;
  private request: OutgoingSubscribe | undefined;
  private dialog: CoreSubscription | undefined;
  /** Counts SUBSCRIBEs, so that answers to an earlier one are told apart and dropped. */
  private attempt = 0;
  private refreshing = false;
  private timer: ReturnType<typeof setTimeout> | undefined;
  private cancelTurn: (() => void) | undefined;
  private ended = false;

  constructor(
    private readonly userAgent: UserAgent,
    private readonly target: string,
    private readonly options: EventSubscriptionOptions,
    private readonly delegate: EventSubscriptionDelegate,
  ) {
    this.machine = initialMachine(options.expires);
  }

  get phase(): Phase {
    return this.machine.phase;
  }

  /** Sends the first SUBSCRIBE, in its turn. */
  start(): void {
    this.queueSubscribe();
  }

  /** Refreshes a live subscription now: the notifier answers with its full state. */
  refresh(): void {
    if (this.machine.phase === 'live' && !this.refreshing) this.sendRefresh();
  }

  /** Ends the subscription: a live one is unsubscribed, one waiting or starting is dropped. */
  stop(): void {
    if (this.ended) return;
    this.ended = true;
    this.clearWait();
    this.dropDialog();
  }

  /** The one place an outcome changes the state; the step it leads to is carried out here. */
  private apply(outcome: Outcome): void {
    if (this.ended) return;
    const before = this.machine.phase;
    const { machine, step } = nextStep(
      this.machine,
      outcome,
      Date.now(),
      this.options.random ?? Math.random,
    );
    this.machine = machine;
    switch (step.kind) {
      case 'refresh':
        this.wait(step.afterMs, () => this.sendRefresh());
        break;
      case 'subscribe':
        this.dropDialog();
        this.wait(step.afterMs, () => this.queueSubscribe());
        break;
      case 'stop':
        this.clearWait();
        this.dropDialog();
        console.warn(
          `SIP Context: The ${this.options.event} subscription to ${this.target} stopped:`,
          step.reason,
        );
        break;
      case 'none':
        break;
    }
    if (machine.phase !== before || step.kind === 'subscribe') {
      this.delegate.onPhase(machine.phase, step.kind === 'stop' ? step.reason : undefined);
    }
  }

  private wait(ms: number, run: () => void): void {
    this.clearWait();
    this.timer = setTimeout(() => {
      this.timer = undefined;
      run();
    }, ms);
  }

  private clearWait(): void {
    clearTimeout(this.timer);
    this.timer = undefined;
    this.cancelTurn?.();
    this.cancelTurn = undefined;
  }

  private queueSubscribe(): void {
    this.cancelTurn = (this.options.pace ?? atOnce)(() => {
      this.cancelTurn = undefined;
      this.send();
    });
  }

  private send(): void {
    const attempt = ++this.attempt;
    this.apply({ kind: 'sent' });
    const current = () => attempt === this.attempt && !this.ended;
    try {
      this.request = this.userAgent.userAgentCore.subscribe(this.subscribeMessage(), {
        onNotify: ({ request, subscription }) => {
          if (!current()) return void request.reject({ statusCode: 481 });
          if (subscription && !this.dialog) this.adopt(subscription, attempt);
          this.notified(request, true);
        },
        onAccept: (response) => {
          if (current())
            this.apply({ kind: 'accepted', expires: numberHeader(response, 'Expires') });
        },
        onNotifyTimeout: () => current() && !this.dialog && this.apply({ kind: 'timedOut' }),
        onReject: (response) => current() && this.apply(refusal(response)),
        onRedirect: (response) => current() && this.apply(refusal(response)),
      });
    } catch (error) {
      // One that cannot even be sent (no connection yet) is tried again later like a failure.
      console.error(`SIP Context: Could not subscribe to ${this.options.event}:`, error);
      this.apply({ kind: 'refused', status: 0 });
    }
  }

  private subscribeMessage() {
    const core = this.userAgent.userAgentCore;
    const uri = UserAgent.makeURI(this.target);
    if (!uri) throw new Error(`Not a SIP address: ${this.target}`);
    return core.makeOutgoingRequestMessage('SUBSCRIBE', uri, core.configuration.aor, uri, {}, [
      ...this.headers(),
      `Accept: ${this.options.accept}`,
    ]);
  }

  private headers(expires = this.machine.expires): string[] {
    const contact = this.userAgent.userAgentCore.configuration.contact.toString();
    return [`Event: ${this.options.event}`, `Expires: ${expires}`, `Contact: ${contact}`];
  }

  private adopt(subscription: CoreSubscription, attempt: number): void {
    this.dialog = subscription;
    subscription.delegate = {
      onNotify: (request) => {
        if (attempt === this.attempt) this.notified(request, false);
        else request.reject({ statusCode: 481 });
      },
      // Timer N of a refresh, or a refresh answered with a status that ends the dialog: the
      // refresh's own answer, when there is one, says what comes next.
      onTerminated: () => {
        if (attempt === this.attempt && !this.refreshing) this.apply({ kind: 'timedOut' });
      },
    };
  }

  /** Every NOTIFY, first or later: accepted, its body passed on, its Subscription-State applied. */
  private notified(request: Core.IncomingNotifyRequest, first: boolean): void {
    const header = parseSubscriptionState(request.message.getHeader('Subscription-State'));
    if (!header) return void request.reject({ statusCode: 400 });
    request.accept();
    this.apply({ kind: 'notified', header });
    // A last NOTIFY's body describes what is gone; the phase change says enough.
    if (header.state !== 'terminated' && !this.ended) {
      this.delegate.onNotify(request.message.body, first);
    }
  }

  private sendRefresh(): void {
    const dialog = this.dialog;
    const state = dialog?.subscriptionState;
    if (
      !dialog ||
      (state !== Core.SubscriptionState.Active && state !== Core.SubscriptionState.Pending)
    ) {
      this.apply({ kind: 'timedOut' });
      return;
    }
    const attempt = this.attempt;
    const answered = (outcome: Outcome) => {
      if (attempt !== this.attempt) return;
      this.refreshing = false;
      this.apply(outcome);
    };
    this.refreshing = true;
    try {
      dialog.subscribe(
        {
          onAccept: (response) =>
            answered({ kind: 'accepted', expires: numberHeader(response, 'Expires') }),
          onReject: (response) => answered(refusal(response)),
          onRedirect: (response) => answered(refusal(response)),
        },
        { extraHeaders: this.headers() },
      );
    } catch (error) {
      console.warn(`SIP Context: Could not refresh the ${this.options.event} subscription:`, error);
      answered({ kind: 'timedOut' });
    }
  }

  /** Lets go of the current dialog or request; a dialog still up at the notifier is ended there. */
  private dropDialog(): void {
    this.attempt++;
    this.refreshing = false;
    this.request?.waitNotifyStop();
    this.request?.dispose();
    this.request = undefined;
    const dialog = this.dialog;
    this.dialog = undefined;
    if (!dialog) return;
    dialog.delegate = undefined;
    const state = dialog.subscriptionState;
    if (state === Core.SubscriptionState.Active || state === Core.SubscriptionState.Pending) {
      try {
        dialog.unsubscribe();
      } catch (error) {
        console.warn(`SIP Context: Could not end the ${this.options.event} subscription:`, error);
      }
    }
    dialog.dispose();
  }
}
