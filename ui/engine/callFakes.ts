// Test doubles for the call modules: SIP.js sessions whose state the test drives, a peer connection
// with one audio sender, and a phone store in a chosen starting state. Used only by unit tests.
import { vi } from 'vitest';
import { SessionState, type SessionDelegate, type URI } from 'sip.js';
import { FakeEmitter } from './engineFakes';
import { PhoneStore, UNSTORED_START_STATE, type PhoneState } from './store';

export function makeStore(overrides: Partial<PhoneState> = {}): PhoneStore {
  return new PhoneStore({
    ...UNSTORED_START_STATE,
    registrationState: 'Registered',
    history: [],
    contacts: [
      { id: '1', name: 'Rahim Uddin', number: '01711-000111' },
      { id: '2', name: 'Desk', number: '2002' },
    ],
    sipConfig: { username: '2001', domain: 'pbx.test', password: 'x', websocketUrl: 'wss://pbx' },
    dialpadTonesEnabled: true,
    incomingRingtoneEnabled: true,
    ...overrides,
  });
}

export class FakePeer {
  signalingState: RTCSignalingState = 'stable';
  readonly track = { kind: 'audio', enabled: true };
  readonly dtmf: { insertDTMF: ReturnType<typeof vi.fn> } | null = { insertDTMF: vi.fn() };
  receivers: { track: unknown }[] = [];
  getSenders = () => [
    { track: { kind: 'video', enabled: true } },
    { track: this.track, dtmf: this.dtmf },
  ];
  getReceivers = () => this.receivers;
}

export class FakeHandler {
  peerConnectionDelegate: { ontrack?: (event: unknown) => void } | undefined;
  constructor(readonly peerConnection: FakePeer | undefined = new FakePeer()) {}
}

export class FakeSession {
  state: SessionState = SessionState.Initial;
  delegate: SessionDelegate | undefined;
  sessionDescriptionHandler: FakeHandler | undefined;
  readonly stateChange = new FakeEmitter<SessionState>();
  bye = vi.fn(async () => this.moveTo(SessionState.Terminated));

  moveTo(state: SessionState): void {
    this.state = state;
    this.stateChange.emit(state);
  }

  /** Gives the session media, as the library does when it makes the offer or answer. */
  withMedia(peer = new FakePeer()): FakePeer {
    this.sessionDescriptionHandler = new FakeHandler(peer);
    return peer;
  }
}

export class FakeInviter extends FakeSession {
  static made: FakeInviter[] = [];
  /** Makes the next invite() fail as a refused microphone does: terminated, then rejected. */
  static nextInviteFailure: Error | undefined;
  constructor(
    readonly userAgent: unknown,
    readonly target: URI,
    readonly options: unknown,
  ) {
    super();
    FakeInviter.made.push(this);
  }
  private readonly inviteFailure = FakeInviter.nextInviteFailure;
  invite = vi.fn(async () => {
    FakeInviter.nextInviteFailure = undefined;
    if (this.inviteFailure) {
      this.moveTo(SessionState.Terminated);
      throw this.inviteFailure;
    }
    this.moveTo(SessionState.Establishing);
  });
  cancel = vi.fn(async () => this.moveTo(SessionState.Terminated));
  dispose = vi.fn(async () => undefined);
}

export class FakeInvitation extends FakeSession {
  readonly remoteIdentity: { uri: { user: string | undefined } };
  constructor(user: string | undefined) {
    super();
    this.remoteIdentity = { uri: { user } };
  }
  accept = vi.fn(async (_options?: unknown) => {
    this.moveTo(SessionState.Establishing);
    this.moveTo(SessionState.Established);
  });
  reject = vi.fn(async (_options?: unknown) => this.moveTo(SessionState.Terminated));
}
