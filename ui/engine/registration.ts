import {
  Registerer,
  RegistererState,
  SIPExtension,
  UserAgent,
  Web,
  type Invitation,
  type Notification,
  type UserAgentOptions,
} from 'sip.js';
import type { CertificateTrust } from './certificateTrust';
import { writeSipLog } from './sipLog';
import { StorageKeys, readText, writeText } from './storage';
import type { PhoneStore } from './store';
import type { SipConfig } from './types';

export const REGISTER_WAIT_MS = 2000;
export const MOCK_UNREGISTER_MS = 800;
export const AUTO_REGISTER_DELAY_MS = 500;
const MAX_RECONNECT_DELAY_MS = 30_000;

/** Accounts that point at no real server: empty, documentation domain, or "mock://". */
export function isMockAccount(websocketUrl: string | undefined): boolean {
  return (
    !websocketUrl || websocketUrl.includes('example.com') || websocketUrl.startsWith('mock://')
  );
}

/**
 * Wait before reconnect attempt `attempt` (0-based): at once, then growing like the Fibonacci
 * numbers (1, 2, 3, 5, 8, 13, 21 s) up to 30 s. The early steps stay short, so a PBX that restarts
 * within a few seconds finds its phones back soon after.
 */
export function reconnectDelay(attempt: number): number {
  if (attempt === 0) return 0;
  let [previous, current] = [1000, 1000];
  for (let step = 1; step < attempt; step += 1) [previous, current] = [current, previous + current];
  return Math.min(current, MAX_RECONNECT_DELAY_MS);
}

/** The registrar refused the REGISTER with a final answer. */
export class RegisterRejectedError extends Error {
  constructor(
    readonly statusCode: number,
    reason: string,
  ) {
    super(`REGISTER rejected: ${statusCode} ${reason}`);
  }
  /** Wrong credentials: trying again with the same ones cannot help. */
  get isAuthFailure(): boolean {
    return [401, 403, 407].includes(this.statusCode);
  }
}

/** How the SIP objects are made; tests give a fake user agent and registerer. */
export interface SipFactory {
  createUserAgent(options: UserAgentOptions): UserAgent;
  createRegisterer(userAgent: UserAgent): Registerer;
}

export const sipJsFactory: SipFactory = {
  createUserAgent: (options) => new UserAgent(options),
  createRegisterer: (userAgent) => new Registerer(userAgent),
};

export interface RegistrationOptions {
  store: PhoneStore;
  /** Resolves once the stored password has been read into `sipConfig`. */
  passwordReady: Promise<void>;
  /** The incoming-call handler the user agent's delegate hands every INVITE to. */
  onInvite: (invitation: Invitation) => void;
  /** Takes every NOTIFY that belongs to no subscription of ours. */
  onNotify?: (notification: Notification) => void;
  /** Told when the WebSocket to the PBX drops unasked. */
  onConnectionLost?: () => void;
  /** Told when the phone is registered again after a reconnect (on a new WebSocket). */
  onReconnected?: () => void;
  /** Asks the user about a server certificate the desktop host refused. */
  trust?: CertificateTrust;
  /** The stored account's password could not be read back: the user is being asked for it. */
  passwordNeeded?: () => boolean;
  /** Opens the microphone of every call; the library's own (the default device) unless set. */
  mediaStreamFactory?: Web.MediaStreamFactory;
  sip?: SipFactory;
}

/**
 * Brings the phone onto the PBX and keeps it there. `registrationState` tells the truth: it is
 * "Registered" only after the registrar accepted the REGISTER, and turns "RegistrationFailed" when
 * the REGISTER is refused, a refresh fails or the WebSocket drops. While the user wants to be
 * connected (`sip_auto_register` is "true") a lost connection is re-established by itself.
 */
export class Registration {
  private mock = true;
  private ua: UserAgent | undefined;
  private registerer: Registerer | undefined;
  private registered = false;
  /** Bumped by every register/unregister/dispose: steps of an older run stop where they are. */
  private generation = 0;
  private reconnectAttempt = 0;
  private reconnectTimer: ReturnType<typeof setTimeout> | undefined;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  /** Rejects the REGISTER in flight when its transport drops, instead of waiting for its timeout. */
  private abortRegister: ((reason: Error) => void) | undefined;
  private readonly store: PhoneStore;
  private readonly sip: SipFactory;

  constructor(private readonly options: RegistrationOptions) {
    this.store = options.store;
    this.sip = options.sip ?? sipJsFactory;
  }

  start(): void {
    window.addEventListener('online', this.onOnline);
  }

  get mockMode(): boolean {
    return this.mock;
  }

  get userAgent(): UserAgent | undefined {
    return this.ua;
  }

  /** At start: registers 500 ms later when the phone was registered at its last use. */
  scheduleAutoRegistration(): void {
    if (readText(StorageKeys.autoRegister) !== 'true') return;
    console.log('SIP Context: Auto-register flag is true, connecting...');
    this.after(AUTO_REGISTER_DELAY_MS).then(() => this.register());
  }

  async register(config?: SipConfig): Promise<void> {
    const generation = ++this.generation;
    this.cancelReconnect();
    this.registered = false;
    if (!config) await this.options.passwordReady;
    if (generation !== this.generation) return;
    const account = config ?? this.store.state.sipConfig;
    if (!config && !isMockAccount(account.websocketUrl) && this.options.passwordNeeded?.()) {
      // The PBX would refuse an empty password; the Settings screen asks for it instead.
      console.warn("SIP Context: The account's password is not known, asking for it.");
      this.store.update({ registrationState: 'RegistrationFailed' });
      return;
    }
    this.mock = isMockAccount(account.websocketUrl);
    this.store.update({ registrationState: 'Registering' });
    await this.after(REGISTER_WAIT_MS);
    if (generation !== this.generation) return;

    if (this.mock) {
      this.retireUserAgent();
      this.registered = true;
      this.store.update({ registrationState: 'Registered' });
      writeText(StorageKeys.autoRegister, 'true');
      console.log('SIP initialized in [Mock Mode]');
      return;
    }
    try {
      const previous = this.ua;
      this.ua = undefined;
      this.registerer = undefined;
      await previous?.stop();
      if (generation !== this.generation) return;
      const ua = this.createUserAgent(account);
      this.ua = ua;
      await ua.start();
      if (generation !== this.generation) return;
      await this.sendRegister(this.ensureRegisterer(ua));
      if (generation !== this.generation) return;
      this.onRegistered();
    } catch (error) {
      if (generation !== this.generation) return;
      console.error('SIP JS Registration Error:', error);
      this.store.update({ registrationState: 'RegistrationFailed' });
      const retry = () => void this.register(config);
      if (await this.offerTrust(account.websocketUrl, generation, retry)) return;
      if (this.wantsConnection() && !isAuthFailure(error)) this.scheduleReconnect();
    }
  }

  async unregister(): Promise<void> {
    const generation = ++this.generation;
    this.cancelReconnect();
    this.registered = false;
    this.store.update({ registrationState: 'Registering' });
    writeText(StorageKeys.autoRegister, 'false');
    if (this.mock) {
      await this.after(MOCK_UNREGISTER_MS);
      if (generation === this.generation) this.store.update({ registrationState: 'Unregistered' });
      return;
    }
    try {
      await this.registerer?.unregister();
    } catch (error) {
      console.error('SIP JS Unregister Error:', error);
    }
    // A failed un-REGISTER must not leave the user agent connected behind "Unregistered".
    try {
      await this.ua?.stop();
    } catch (error) {
      console.error('SIP JS Unregister Error:', error);
    }
    if (generation === this.generation) this.store.update({ registrationState: 'Unregistered' });
  }

  dispose(): void {
    this.generation += 1;
    this.cancelReconnect();
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
    window.removeEventListener('online', this.onOnline);
    this.retireUserAgent();
  }

  private createUserAgent(account: SipConfig): UserAgent {
    const ua = this.sip.createUserAgent({
      uri: UserAgent.makeURI(`sip:${account.username}@${account.domain}`),
      transportOptions: { server: account.websocketUrl },
      authorizationUsername: account.username,
      authorizationPassword: account.password,
      sessionDescriptionHandlerFactory: Web.defaultSessionDescriptionHandlerFactory(
        this.options.mediaStreamFactory,
      ),
      sessionDescriptionHandlerFactoryOptions: { peerConnectionConfiguration: { iceServers: [] } },
      // The library's messages and SIP trace, with digest credentials masked.
      logBuiltinEnabled: false,
      logConnector: writeSipLog,
      // Lets an INVITE with Replaces take over one of our calls: an attended transfer to us, or a
      // colleague picking up our call while it rings.
      sipExtensionReplaces: SIPExtension.Supported,
      delegate: {
        onInvite: (invitation) => this.options.onInvite(invitation),
        onNotify: (notification) => {
          if (this.options.onNotify) this.options.onNotify(notification);
          else void notification.accept();
        },
        onDisconnect: (error) => {
          if (ua === this.ua && error) this.onTransportLost(error);
        },
      },
    });
    return ua;
  }

  private ensureRegisterer(ua: UserAgent): Registerer {
    if (this.registerer) return this.registerer;
    const registerer = this.sip.createRegisterer(ua);
    this.registerer = registerer;
    // A refresh that fails, or a binding that expires unrefreshed, ends the registration.
    registerer.stateChange.addListener((state) => {
      if (
        registerer === this.registerer &&
        state === RegistererState.Unregistered &&
        this.registered
      ) {
        this.connectionLost(new Error('Registration refresh failed'));
      }
    });
    return registerer;
  }

  /** Sends a REGISTER and settles with the registrar's final answer. */
  private async sendRegister(registerer: Registerer): Promise<void> {
    await new Promise<void>((resolve, reject) => {
      this.abortRegister = reject;
      registerer
        .register({
          requestDelegate: {
            onAccept: () => resolve(),
            onReject: ({ message }) =>
              reject(
                new RegisterRejectedError(message.statusCode ?? 0, message.reasonPhrase ?? ''),
              ),
            onRedirect: ({ message }) =>
              reject(
                new RegisterRejectedError(message.statusCode ?? 0, message.reasonPhrase ?? ''),
              ),
          },
        })
        .catch(reject);
    }).finally(() => {
      this.abortRegister = undefined;
    });
  }

  private onRegistered(): void {
    this.registered = true;
    this.reconnectAttempt = 0;
    this.store.update({ registrationState: 'Registered' });
    writeText(StorageKeys.autoRegister, 'true');
  }

  private onTransportLost(error: Error): void {
    this.options.onConnectionLost?.();
    if (this.abortRegister) this.abortRegister(error);
    else this.connectionLost(error);
  }

  private connectionLost(reason: Error): void {
    if (!this.registered) return;
    this.registered = false;
    console.warn('SIP Context: Connection to the PBX lost:', reason);
    this.store.update({ registrationState: 'RegistrationFailed' });
    if (this.wantsConnection()) this.scheduleReconnect();
  }

  private wantsConnection(): boolean {
    return readText(StorageKeys.autoRegister) === 'true';
  }

  private scheduleReconnect(): void {
    this.cancelReconnect();
    const wait = reconnectDelay(this.reconnectAttempt);
    this.reconnectAttempt += 1;
    const generation = this.generation;
    this.reconnectTimer = setTimeout(() => {
      this.reconnectTimer = undefined;
      void this.reconnect(generation);
    }, wait);
  }

  private cancelReconnect(): void {
    if (this.reconnectTimer !== undefined) clearTimeout(this.reconnectTimer);
    this.reconnectTimer = undefined;
  }

  /**
   * Opens the WebSocket again and re-registers on the same user agent, so a call in progress
   * keeps its session.
   */
  private async reconnect(generation: number): Promise<void> {
    const ua = this.ua;
    if (!ua || generation !== this.generation) return;
    console.log(`SIP Context: Reconnecting to the PBX (attempt ${this.reconnectAttempt})...`);
    try {
      if (!ua.isConnected()) await ua.reconnect();
      if (generation !== this.generation) return;
      await this.sendRegister(this.ensureRegisterer(ua));
      if (generation !== this.generation) return;
      console.log('SIP Context: Registered again after reconnecting.');
      this.onRegistered();
      this.options.onReconnected?.();
    } catch (error) {
      if (generation !== this.generation) return;
      console.warn('SIP Context: Reconnect attempt failed:', error);
      this.store.update({ registrationState: 'RegistrationFailed' });
      const url = this.store.state.sipConfig.websocketUrl;
      const retry = () => {
        this.reconnectAttempt = 0;
        this.scheduleReconnect();
      };
      if (await this.offerTrust(url, generation, retry)) return;
      if (!isAuthFailure(error) && this.wantsConnection()) this.scheduleReconnect();
    }
  }

  /**
   * When the host refused the server's certificate, retrying cannot help: the user is asked, and
   * `retry` runs once they trust it. True when the certificate was the reason.
   */
  private async offerTrust(url: string, generation: number, retry: () => void): Promise<boolean> {
    const trust = this.options.trust;
    const refusal = await trust?.refusalAt(url);
    if (!trust || !refusal) return false;
    void trust.offer(url, refusal).then((outcome) => {
      if (outcome === 'trusted' && generation === this.generation) retry();
    });
    return true;
  }

  /** Back online: try again at once and restart the back-off. */
  private readonly onOnline = () => {
    if (this.mock || this.registered || !this.ua || !this.wantsConnection()) return;
    console.log('SIP Context: Back online, reconnecting now.');
    this.reconnectAttempt = 0;
    this.scheduleReconnect();
  };

  /** Stops a real user agent that is no longer wanted, without waiting for it. */
  private retireUserAgent(): void {
    const ua = this.ua;
    this.ua = undefined;
    this.registerer = undefined;
    ua?.stop().catch((error: unknown) => console.error('SIP JS Unregister Error:', error));
  }

  /** A page timer as a promise; dispose() cancels it (the waiting step then never resumes). */
  private after(ms: number): Promise<void> {
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        this.timers.delete(timer);
        resolve();
      }, ms);
      this.timers.add(timer);
    });
  }
}

function isAuthFailure(error: unknown): boolean {
  return error instanceof RegisterRejectedError && error.isAuthFailure;
}
