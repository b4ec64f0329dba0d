import type { UserAgent } from 'sip.js';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { EventSubscriptionDelegate } from './eventSubscription';
import type { VoicemailStatus } from './messageSummary';
import { VoicemailWatch } from './voicemail';

const ACCOUNT = 'sip:2001@pbx.example';
const summary = (count: number, account = ACCOUNT) =>
  `Messages-Waiting: yes\r\nMessage-Account: ${account}\r\nVoice-Message: ${count}/0\r\n`;

let published: (VoicemailStatus | null)[];
let delegate: EventSubscriptionDelegate;
let watch: VoicemailWatch;

beforeEach(() => {
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  published = [];
  watch = new VoicemailWatch(
    (status) => published.push(status),
    (_, target, options, given) => {
      expect([target, options.event]).toEqual([ACCOUNT, 'message-summary']);
      delegate = given;
      return { start() {}, stop() {} };
    },
  );
  watch.start({} as UserAgent, ACCOUNT);
});

describe('VoicemailWatch', () => {
  it('shows the count of our own account only', () => {
    delegate.onNotify(summary(2), true);
    delegate.onNotify(summary(7, 'sip:2002@pbx.example'), false);
    watch.read(summary(5, 'sip:2001@other.example'));
    watch.read(summary(3, '<sip:2001@PBX.example>'));
    expect(published.map((status) => status?.newMessages)).toEqual([2, 3]);
  });

  it.each(['waiting', 'stopped'] as const)(
    'forgets the count while the subscription is %s, rather than show a stale one',
    (phase) => {
      delegate.onNotify(summary(2), true);
      delegate.onPhase(phase);
      expect(published.at(-1)).toBeNull();
    },
  );
});
