import type { UserAgent } from 'sip.js';
import { EventSubscription } from './eventSubscription';
import { parseMessageSummary, type VoicemailStatus } from './messageSummary';

export const MESSAGE_SUMMARY_EVENT = 'message-summary';
const SUMMARY_TYPE = 'application/simple-message-summary';
const EXPIRES_S = 3600;
/** Wait before subscribing again after a subscription ended by itself. */
export const VOICEMAIL_RETRY_MS = 30_000;

/**
 * Subscribes to the message summary of our own account while the phone is registered, and reads
 * every summary the PBX sends, in the subscription or unsolicited. A PBX that refuses the
 * subscription is not asked again until the next registration; one that ends it is asked again
 * after `VOICEMAIL_RETRY_MS`.
 */
export class VoicemailWatch {
  private subscription: EventSubscription | undefined;
  private retryTimer: ReturnType<typeof setTimeout> | undefined;

  constructor(private readonly publish: (status: VoicemailStatus) => void) {}

  start(userAgent: UserAgent, account: string): void {
    this.stop();
    const subscription = new EventSubscription(
      userAgent,
      account,
      { event: MESSAGE_SUMMARY_EVENT, accept: SUMMARY_TYPE, expires: EXPIRES_S },
      {
        onNotify: (body) => this.read(body),
        onRefused: (statusCode) =>
          console.warn(`SIP Context: The PBX refused voicemail notices (${statusCode}).`),
        onEnded: () => {
          if (this.subscription !== subscription) return;
          this.subscription = undefined;
          this.retryTimer = setTimeout(() => this.start(userAgent, account), VOICEMAIL_RETRY_MS);
        },
      },
    );
    this.subscription = subscription;
    subscription.start();
  }

  stop(): void {
    if (this.retryTimer !== undefined) clearTimeout(this.retryTimer);
    this.retryTimer = undefined;
    this.subscription?.stop();
    this.subscription = undefined;
  }

  /** A summary body from any NOTIFY; one that cannot be read is logged and changes nothing. */
  read(body: string): void {
    const status = parseMessageSummary(body);
    if (status) this.publish(status);
    else console.warn('SIP Context: Ignored an unreadable message summary:', body.slice(0, 200));
  }
}
