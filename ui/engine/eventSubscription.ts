import { Core, UserAgent } from 'sip.js';

/** What a subscription reports: each notification's body, a refusal, and its end. */
export interface EventSubscriptionDelegate {
  onNotify(body: string): void;
  /** The notifier refused the SUBSCRIBE with this final status; no NOTIFY will come. */
  onRefused(statusCode: number): void;
  /** The subscription ended without being stopped: timed out, terminated by the notifier, lost. */
  onEnded(): void;
}

export interface EventSubscriptionOptions {
  event: string;
  /** The body type asked for in Accept. */
  accept: string;
  expires: number;
}

type CoreSubscription = Core.Subscription;
type OutgoingSubscribe = Core.OutgoingSubscribeRequest;

/**
 * One SUBSCRIBE dialog (RFC 6665) on the user agent's core, refreshed by itself before it expires.
 * The core is used rather than SIP.js's `Subscriber`, which hides the status of a refused
 * SUBSCRIBE: a 489 or 404 must be told apart from a lost connection.
 */
export class EventSubscription {
  private request: OutgoingSubscribe | undefined;
  private dialog: CoreSubscription | undefined;
  private stopped = false;

  constructor(
    private readonly userAgent: UserAgent,
    private readonly target: string,
    private readonly options: EventSubscriptionOptions,
    private readonly delegate: EventSubscriptionDelegate,
  ) {}

  /**
   * Sends the SUBSCRIBE. A subscription that cannot even be sent is logged and left stopped: it must
   * never take the registration that triggered it down with it.
   */
  start(): void {
    try {
      this.send();
    } catch (error) {
      this.stopped = true;
      console.error(`SIP Context: Could not subscribe to ${this.options.event}:`, error);
    }
  }

  private send(): void {
    const core = this.userAgent.userAgentCore;
    const uri = UserAgent.makeURI(this.target);
    if (!uri) throw new Error(`Not a SIP address: ${this.target}`);
    const message = core.makeOutgoingRequestMessage(
      'SUBSCRIBE',
      uri,
      core.configuration.aor,
      uri,
      {},
      [
        `Event: ${this.options.event}`,
        `Accept: ${this.options.accept}`,
        `Expires: ${this.options.expires}`,
        `Contact: ${core.configuration.contact.toString()}`,
      ],
    );
    this.request = core.subscribe(message, {
      onNotify: ({ request, subscription }) => {
        request.accept();
        if (subscription && !this.dialog) this.adopt(subscription);
        this.notify(request.message.body);
      },
      onNotifyTimeout: () => this.end(),
      onReject: ({ message: response }) => this.refuse(response.statusCode ?? 0),
      onRedirect: ({ message: response }) => this.refuse(response.statusCode ?? 0),
    });
  }

  /** Ends the subscription: an active one is unsubscribed, one still starting is dropped. */
  stop(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.request?.waitNotifyStop();
    this.request?.dispose();
    const dialog = this.dialog;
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

  private adopt(subscription: CoreSubscription): void {
    this.dialog = subscription;
    subscription.delegate = {
      onNotify: (request) => {
        request.accept();
        this.notify(request.message.body);
      },
      onTerminated: () => this.end(),
    };
    subscription.autoRefresh = true;
  }

  private notify(body: string): void {
    if (!this.stopped) this.delegate.onNotify(body);
  }

  private refuse(statusCode: number): void {
    if (this.stopped) return;
    this.stopped = true;
    this.delegate.onRefused(statusCode);
  }

  private end(): void {
    if (this.stopped) return;
    this.stopped = true;
    this.delegate.onEnded();
  }
}
