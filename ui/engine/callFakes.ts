// Test doubles for the call modules: SIP.js sessions whose state the test drives, a peer connection
// with one audio sender on a DTLS transport, and a phone store in a chosen starting state. Used only
// by unit tests.
import { vi } from 'vitest';
import { SessionState, type SessionDelegate, type URI, type UserAgent } from 'sip.js';
import type { CallDeps } from './callRegistry';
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

/**
 * What a call module needs, for `store`: a running user agent, real calls, a remote-audio element
 * that plays at once, and an output that moves at once; `overrides` change any of them.
 */
export function callDeps(store: PhoneStore, overrides: Partial<CallDeps> = {}): CallDeps {
  const audio = document.createElement('audio');
  vi.spyOn(audio, 'play').mockResolvedValue(undefined);
  return {
    store,
    userAgent: () => ({}) as UserAgent,
    mockMode: () => false,
    remoteAudio: () => audio,
    routeAudioOutput: async () => undefined,
    ...overrides,
  };
}

/** The encrypted media transport under a peer connection's senders. */
export class FakeDtlsTransport extends EventTarget {
  state: RTCDtlsTransportState = 'connected';
  moveTo(state: RTCDtlsTransportState): void {
    this.state = state;
    this.dispatchEvent(new Event('statechange'));
  }
}

export class FakePeer extends EventTarget {
  signalingState: RTCSignalingState = 'stable';
  connectionState: RTCPeerConnectionState = 'connected';
  readonly track = { kind: 'audio', enabled: true, stop: vi.fn() };
  readonly dtmf: { insertDTMF: ReturnType<typeof vi.fn> } | null = { insertDTMF: vi.fn() };
  readonly transport = new FakeDtlsTransport();
  receivers: { track: unknown }[] = [];
  /** The microphone's sender (the same object each time); `replaceTrack` swaps what it sends. */
  readonly audioSender = makeAudioSender(this);
  getSenders = () => [
    { track: { kind: 'video', enabled: true }, transport: null },
    this.audioSender,
  ];
  getReceivers = () => this.receivers;
  setLocalDescription = vi.fn(async (description: { type: string }) => {
    if (description.type === 'rollback') this.signalingState = 'stable';
  });

  moveTo(state: RTCPeerConnectionState): void {
    this.connectionState = state;
    this.dispatchEvent(new Event('connectionstatechange'));
  }
}

function makeAudioSender(peer: FakePeer) {
  const sender = {
    track: peer.track as unknown,
    get dtmf() {
      return peer.dtmf;
    },
    transport: peer.transport,
    replaceTrack: vi.fn(async (track: unknown) => {
      sender.track = track;
    }),
  };
  return sender;
}

export class FakeHandler {
  peerConnectionDelegate: { ontrack?: (event: unknown) => void } | undefined;
  /** The library dispatches "addtrack" here when the microphone's track joins the call. */
  readonly localMediaStream = new EventTarget();
  constructor(readonly peerConnection: FakePeer | undefined = new FakePeer()) {}
}

export class FakeSession {
  state: SessionState = SessionState.Initial;
  delegate: SessionDelegate | undefined;
  sessionDescriptionHandler: FakeHandler | undefined;
  readonly stateChange = new FakeEmitter<SessionState>();
  bye = vi.fn(async () => this.moveTo(SessionState.Terminated));
  /** A re-INVITE: the test answers it through the options' request delegate. */
  invite = vi.fn(async (_options?: unknown): Promise<void> => undefined);
  dispose = vi.fn(async () => undefined);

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
  invite = vi.fn(async (_options?: unknown) => {
    // Once answered, invite() sends a re-INVITE, as the library's does.
    if (this.state === SessionState.Established) return;
    FakeInviter.nextInviteFailure = undefined;
    if (this.inviteFailure) {
      this.moveTo(SessionState.Terminated);
      throw this.inviteFailure;
    }
    this.moveTo(SessionState.Establishing);
  });
  cancel = vi.fn(async () => this.moveTo(SessionState.Terminated));
}

export class FakeInvitation extends FakeSession {
  readonly remoteIdentity: { uri: { user: string | undefined } };
  /** The INVITE's header lines, by lower-case name. */
  readonly headers: Record<string, string> = {};
  readonly request = { getHeader: (name: string) => this.headers[name.toLowerCase()] };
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
