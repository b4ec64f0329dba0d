import type { UserAgent } from 'sip.js';
import { EventSubscription } from './eventSubscription';
import { isForAccount, parseMessageSummary, type VoicemailStatus } from './messageSummary';

export const MESSAGE_SUMMARY_EVENT = 'message-summary';
const SUMMARY_TYPE = 'application/simple-message-summary';
const EXPIRES_S = 3600;

/** Makes the one subscription; tests give a fake. */
export type SummarySubscriptionFactory = (
  ...args: ConstructorParameters<typeof EventSubscription>
) => Pick<EventSubscription, 'start' | 'stop'>;

/**
 * Subscribes to the message summary of our own account while the phone is registered, and reads
 * every summary the PBX sends, in the subscription or unsolicited. The subscription keeps itself
 * up (refreshes, retries, a longer Expires when asked); while it is down the count is unknown,
 * and a summary for another account is ignored.
 */
export class VoicemailWatch {
  private subscription: Pick<EventSubscription, 'start' | 'stop'> | undefined;
  private account = '';

  constructor(
    private readonly publish: (status: VoicemailStatus | null) => void,
    private readonly makeSubscription: SummarySubscriptionFactory = (...args) =>
      new EventSubscription(...args),
  ) {}

  start(userAgent: UserAgent, account: string): void {
    this.stop();
    this.account = account;
    const subscription = this.makeSubscription(
      userAgent,
      account,
      { event: MESSAGE_SUMMARY_EVENT, accept: SUMMARY_TYPE, expires: EXPIRES_S },
      {
        onNotify: (body) => this.read(body),
        onPhase: (phase) => {
          if (phase === 'waiting' || phase === 'stopped') this.publish(null);
        },
      },
    );
    this.subscription = subscription;
    subscription.start();
  }

  stop(): void {
    this.subscription?.stop();
    this.subscription = undefined;
  }

  /** A summary body from any NOTIFY; one that cannot be read, or is not ours, changes nothing. */
  read(body: string): void {
    const summary = parseMessageSummary(body);
    if (!summary) {
      console.warn('SIP Context: Ignored an unreadable message summary:', body.slice(0, 200));
    } else if (!isForAccount(summary, this.account)) {
      console.warn('SIP Context: Ignored a message summary for another account.');
    } else {
      const { waiting, newMessages, oldMessages } = summary;
      this.publish({ waiting, newMessages, oldMessages });
    }
  }
}
