import { Core, type UserAgent } from 'sip.js';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EventSubscription, type EventSubscriptionDelegate, type Pace } from './eventSubscription';

// SIP.js's core as the subscription uses it, answered by the test: what was sent, and each
// dialog a first NOTIFY made. A NOTIFY that ends a dialog disposes it and calls no
// `onTerminated`, as SIP.js 0.21.1 does.

interface Sent {
  headers: string[];
  delegate: Core.OutgoingSubscribeRequestDelegate;
}

class FakeDialog {
  subscriptionState = Core.SubscriptionState.Active;
  delegate: Core.SubscriptionDelegate | undefined;
  readonly refreshes: Sent[] = [];
  unsubscribed = false;
  subscribe(delegate: Core.OutgoingSubscribeRequestDelegate, options: Core.RequestOptions) {
    this.refreshes.push({ headers: options.extraHeaders ?? [], delegate });
  }
  unsubscribe() {
    this.unsubscribed = true;
  }
  dispose() {}
}

const notifyRequest = (subscriptionState: string, body = '') => ({
  message: {
    body,
    getHeader: (name: string) => (name === 'Subscription-State' ? subscriptionState : undefined),
  },
  accept: vi.fn(),
  reject: vi.fn(),
});
type NotifyRequest = ReturnType<typeof notifyRequest>;

const response = (statusCode: number, headers: Record<string, string> = {}) =>
  ({ message: { statusCode, getHeader: (name: string) => headers[name] } }) as never;

let sent: Sent[];
let phases: string[];
let bodies: [string, boolean][];
let subscription: EventSubscription;

const userAgent = {
  userAgentCore: {
    configuration: { aor: {}, contact: { toString: () => '<sip:me@phone;transport=ws>' } },
    makeOutgoingRequestMessage: (...args: unknown[]) => ({ headers: args[5] }),
    subscribe: (message: { headers: string[] }, delegate: Sent['delegate']) => {
      sent.push({ headers: message.headers, delegate });
      return { waitNotifyStop() {}, dispose() {} };
    },
  },
} as unknown as UserAgent;

function subscribe(pace?: Pace): EventSubscription {
  const delegate: EventSubscriptionDelegate = {
    onNotify: (body, first) => bodies.push([body, first]),
    onPhase: (phase, reason) => phases.push(reason ? `${phase} ${JSON.stringify(reason)}` : phase),
  };
  subscription = new EventSubscription(
    userAgent,
    'sip:2002@pbx',
    {
      event: 'dialog',
      accept: 'application/dialog-info+xml',
      expires: 600,
      pace,
      random: () => 0.5,
    },
    delegate,
  );
  subscription.start();
  return subscription;
}

/** The first NOTIFY of the last SUBSCRIBE, making its dialog. */
function firstNotify(state = 'active;expires=600', body = '<x/>'): FakeDialog {
  const dialog = new FakeDialog();
  const request = notifyRequest(state, body);
  sent.at(-1)!.delegate.onNotify!({ request, subscription: dialog } as never);
  return dialog;
}

/** A later NOTIFY in `dialog`; one that ends it has SIP.js dispose the dialog first. */
function notifyIn(dialog: FakeDialog, state: string, body = ''): NotifyRequest {
  if (state.startsWith('terminated')) dialog.subscriptionState = Core.SubscriptionState.Terminated;
  const request = notifyRequest(state, body);
  dialog.delegate!.onNotify!(request as never);
  return request;
}

const expiresOf = (headers: string[]) => headers.find((line) => line.startsWith('Expires:'));

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  sent = [];
  phases = [];
  bodies = [];
});

afterEach(() => {
  subscription.stop();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('EventSubscription', () => {
  it('passes each body on, the first of a dialog marked, and refreshes at 90 % of the grant', () => {
    subscribe();
    expect(sent[0].headers).toEqual(expect.arrayContaining(['Event: dialog', 'Expires: 600']));
    const dialog = firstNotify('active;expires=300', '<a/>');
    notifyIn(dialog, 'active;expires=290', '<b/>');
    expect(bodies).toEqual([
      ['<a/>', true],
      ['<b/>', false],
    ]);
    expect(phases).toEqual(['live']);
    vi.advanceTimersByTime(261_000 - 1);
    expect(dialog.refreshes).toHaveLength(0);
    vi.advanceTimersByTime(1);
    expect(expiresOf(dialog.refreshes[0].headers)).toBe('Expires: 600');
  });

  it('subscribes again at once when the notifier ends a live dialog, which SIP.js never reports', () => {
    subscribe();
    const dialog = firstNotify();
    const last = notifyIn(dialog, 'terminated;reason=deactivated', '<gone/>');
    expect(last.accept).toHaveBeenCalled();
    expect(phases).toEqual(['live', 'waiting']);
    vi.advanceTimersByTime(0);
    expect(sent).toHaveLength(2);
    expect(dialog.unsubscribed).toBe(false);
    expect(bodies).toHaveLength(1);
    firstNotify();
    expect(phases.at(-1)).toBe('live');
  });

  it.each([
    ['rejected', 'stopped {"kind":"terminated","reason":"rejected"}'],
    ['noresource', 'stopped {"kind":"terminated","reason":"noresource"}'],
  ])('stops for good when the very first NOTIFY ends it (%s)', (reason, phase) => {
    subscribe();
    sent[0].delegate.onNotify!({ request: notifyRequest(`terminated;reason=${reason}`) } as never);
    vi.advanceTimersByTime(86_400_000);
    expect(phases).toEqual([phase]);
    expect(sent).toHaveLength(1);
  });

  it('answers a 423 with one SUBSCRIBE for the Min-Expires, kept for its refreshes', () => {
    subscribe();
    sent[0].delegate.onReject!(response(423, { 'Min-Expires': '1800' }));
    vi.advanceTimersByTime(0);
    expect(sent).toHaveLength(2);
    expect(expiresOf(sent[1].headers)).toBe('Expires: 1800');
    const dialog = firstNotify('active;expires=1800');
    vi.advanceTimersByTime(1_620_000);
    expect(expiresOf(dialog.refreshes[0].headers)).toBe('Expires: 1800');
    expect(sent).toHaveLength(2);
  });

  it('takes a refresh that SIP.js ends on its 404 as one stop, not also as a loss', () => {
    subscribe();
    const dialog = firstNotify('active;expires=100');
    vi.advanceTimersByTime(90_000);
    // SIP.js terminates the dialog before it hands the refusal on.
    dialog.delegate!.onTerminated!();
    dialog.refreshes[0].delegate.onReject!(response(404));
    expect(phases).toEqual(['live', 'stopped {"kind":"refused","status":404}']);
    vi.advanceTimersByTime(86_400_000);
    expect(sent).toHaveLength(1);
  });

  it('retries after a jittered backoff when no NOTIFY comes, or the refresh goes unanswered', () => {
    subscribe();
    sent[0].delegate.onNotifyTimeout!();
    expect(phases).toEqual(['waiting']);
    vi.advanceTimersByTime(3_750 - 1);
    expect(sent).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(sent).toHaveLength(2);
    const dialog = firstNotify('active;expires=100');
    vi.advanceTimersByTime(90_000);
    dialog.refreshes[0].delegate.onAccept!(response(200, { Expires: '100' }));
    dialog.delegate!.onTerminated!(); // Timer N of the refresh
    expect(phases.at(-1)).toBe('waiting');
    vi.advanceTimersByTime(3_750);
    expect(sent).toHaveLength(3);
  });

  it('refreshes at once when asked, for full state', () => {
    subscribe();
    const dialog = firstNotify();
    subscription.refresh();
    expect(dialog.refreshes).toHaveLength(1);
  });

  it('unsubscribes a live dialog on stop, and drops what its old dialog still sends', () => {
    subscribe();
    const dialog = firstNotify();
    subscription.stop();
    expect(dialog.unsubscribed).toBe(true);
    expect(dialog.delegate).toBeUndefined();
    sent[0].delegate.onReject!(response(500));
    vi.advanceTimersByTime(86_400_000);
    expect(sent).toHaveLength(1);
    expect(phases).toEqual(['live']);
  });

  it('waits for its turn before each new SUBSCRIBE, and gives the turn back on stop', () => {
    const turns: (() => void)[] = [];
    let takenBack = 0;
    subscribe((send) => {
      turns.push(send);
      return () => takenBack++;
    });
    expect(sent).toHaveLength(0);
    turns[0]();
    sent[0].delegate.onReject!(response(423, { 'Min-Expires': '1200' }));
    vi.advanceTimersByTime(0);
    expect(sent).toHaveLength(1);
    turns[1]();
    expect(expiresOf(sent[1].headers)).toBe('Expires: 1200');
    sent[1].delegate.onReject!(response(500));
    vi.advanceTimersByTime(5_000);
    subscription.stop();
    expect(takenBack).toBe(1);
  });
});
