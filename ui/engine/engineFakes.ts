import { vi } from 'vitest';
import type { HostBridge } from './host';
import type { SecretStore } from './secretStore';

/** An in-memory secret store that records what it was given. */
export class MemorySecretStore implements SecretStore {
  saved: string[] = [];
  constructor(public value = '') {}
  async save(password: string) {
    this.saved.push(password);
    this.value = password;
  }
  async read() {
    return this.value;
  }
}

/** Every local-storage value, for checks that a secret appears in none of them. */
export function allStoredText(): string {
  return Object.keys(localStorage)
    .map((key) => `${key}=${localStorage.getItem(key)}`)
    .join('\n');
}

type Listener<T> = (value: T) => void;

/** The part of a SIP.js emitter the engine uses, emitting when a test says. */
export class FakeEmitter<T> {
  private readonly listeners = new Set<Listener<T>>();
  addListener(listener: Listener<T>) {
    this.listeners.add(listener);
  }
  removeListener(listener: Listener<T>) {
    this.listeners.delete(listener);
  }
  emit(value: T) {
    for (const listener of [...this.listeners]) listener(value);
  }
}

interface RegisterDelegate {
  onAccept?: () => void;
  onReject?: (response: { message: { statusCode: number; reasonPhrase: string } }) => void;
}

/**
 * A registrar in memory: `up` decides whether connections open, `answer` how a REGISTER is
 * answered (accepted, refused with a status, or never).
 */
export class FakePbx {
  up = true;
  answer: 'accept' | 'silent' | number = 'accept';
  readonly userAgents: FakeUserAgent[] = [];
  readonly registerers: FakeRegisterer[] = [];

  factory = {
    createUserAgent: (options: unknown) => {
      const ua = new FakeUserAgent(this, options as FakeUserAgent['options']);
      this.userAgents.push(ua);
      return ua as never;
    },
    createRegisterer: (ua: unknown) => {
      const registerer = new FakeRegisterer(this, ua as FakeUserAgent);
      this.registerers.push(registerer);
      return registerer as never;
    },
  };

  get lastUserAgent(): FakeUserAgent | undefined {
    return this.userAgents.at(-1);
  }

  /** The PBX goes away: every open WebSocket drops. */
  crash() {
    this.up = false;
    for (const ua of this.userAgents) if (ua.connected) ua.drop();
  }
}

export class FakeUserAgent {
  connected = false;
  stopped = false;
  constructor(
    private readonly pbx: FakePbx,
    readonly options: {
      authorizationUsername: string;
      authorizationPassword: string;
      transportOptions: { server: string };
      uri: { toString(): string };
      sessionDescriptionHandlerFactoryOptions: unknown;
      delegate: { onDisconnect?: (error?: Error) => void; onInvite?: (i: unknown) => void };
    },
  ) {}
  start = vi.fn(async () => this.connect());
  reconnect = vi.fn(async () => this.connect());
  stop = vi.fn(async () => {
    this.stopped = true;
    this.connected = false;
  });
  isConnected() {
    return this.connected;
  }
  drop() {
    this.connected = false;
    this.options.delegate.onDisconnect?.(new Error('WebSocket closed'));
  }
  private connect() {
    if (!this.pbx.up) throw new Error('WebSocket connection refused');
    this.connected = true;
  }
}

export class FakeRegisterer {
  state = 'Initial';
  readonly stateChange = new FakeEmitter<string>();
  constructor(
    private readonly pbx: FakePbx,
    readonly userAgent: FakeUserAgent,
  ) {}
  register = vi.fn(async (options: { requestDelegate?: RegisterDelegate } = {}) => {
    const delegate = options.requestDelegate ?? {};
    if (!this.userAgent.connected || !this.pbx.up) {
      return queueMicrotask(() => this.refuse(delegate, 503));
    }
    const answer = this.pbx.answer;
    if (answer === 'silent') return;
    queueMicrotask(() =>
      answer === 'accept' ? this.accept(delegate) : this.refuse(delegate, answer),
    );
  });
  unregister = vi.fn(async () => this.setState('Unregistered'));
  /** The registrar drops the binding, as after a refresh that failed. */
  lose() {
    this.setState('Unregistered');
  }
  private accept(delegate: RegisterDelegate) {
    this.setState('Registered');
    delegate.onAccept?.();
  }
  private refuse(delegate: RegisterDelegate, statusCode: number) {
    this.setState('Unregistered');
    delegate.onReject?.({ message: { statusCode, reasonPhrase: 'Refused' } });
  }
  private setState(state: string) {
    this.state = state;
    this.stateChange.emit(state);
  }
}

/**
 * Makes local storage refuse, as a full browser storage does, any write that would take the
 * stored text (keys and values) beyond `limit` characters. The refusal leaves the key as it was.
 */
export function limitStorage(limit: number): void {
  const setItem = Storage.prototype.setItem;
  vi.spyOn(Storage.prototype, 'setItem').mockImplementation(function (
    this: Storage,
    key: string,
    value: string,
  ) {
    const others = Object.keys(this)
      .filter((other) => other !== key)
      .reduce((sum, other) => sum + other.length + (this.getItem(other)?.length ?? 0), 0);
    if (others + key.length + value.length > limit) {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    }
    setItem.call(this, key, value);
  });
}

/** A host window that takes every request (show, focus, on top) and does nothing. */
export const STILL_WINDOW: HostBridge['window'] = {
  getCurrent: () => ({
    label: 'main',
    show: async () => {},
    unminimize: async () => {},
    setFocus: async () => {},
    setAlwaysOnTop: async () => {},
  }),
};
