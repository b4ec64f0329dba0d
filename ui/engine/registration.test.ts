import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePbx, MemorySecretStore } from './engineFakes';
import { PhoneEngine } from './phoneEngine';
import { makeStore } from './callFakes';
import { Registration, reconnectDelay } from './registration';
import type { SipConfig } from './types';

const real: SipConfig = {
  username: '2002',
  domain: '127.0.0.1',
  password: 'pw-2002',
  websocketUrl: 'wss://127.0.0.1:8089/ws',
};
const mock: SipConfig = { ...real, websocketUrl: 'mock://pbx' };

let pbx: FakePbx;
let engine: PhoneEngine;
let log: ReturnType<typeof vi.spyOn>;
let errors: ReturnType<typeof vi.spyOn>;

function start(secrets = new MemorySecretStore()) {
  engine = new PhoneEngine({ secrets, sip: pbx.factory });
  engine.start();
  return engine;
}
const api = () => engine.getApi();
const state = () => api().registrationState;

/** Stores `account` as the phone's own, registered at its last use when `autoRegister`. */
function storeAccount(account: SipConfig, autoRegister: boolean) {
  const { username, domain, websocketUrl } = account;
  localStorage.setItem('sip_config', JSON.stringify({ username, domain, websocketUrl }));
  localStorage.setItem('sip_auto_register', String(autoRegister));
  return new MemorySecretStore(account.password);
}

async function registerReal() {
  const done = api().registerSip(real);
  await vi.advanceTimersByTimeAsync(2000);
  await done;
}

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  pbx = new FakePbx();
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  errors = vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  engine?.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('mock accounts', () => {
  it.each([
    ['mock://', 'mock://pbx'],
    ['empty', ''],
    ['documentation domain', 'wss://sip.example.com:8089/ws'],
  ])('a %s address registers after 2 s without any SIP traffic', async (_, websocketUrl) => {
    start();
    const done = api().registerSip({ ...real, websocketUrl });
    await vi.advanceTimersByTimeAsync(0);
    expect(state()).toBe('Registering');
    await vi.advanceTimersByTimeAsync(1999);
    expect(state()).toBe('Registering');
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(state()).toBe('Registered');
    expect(localStorage.getItem('sip_auto_register')).toBe('true');
    expect(log).toHaveBeenCalledWith('SIP initialized in [Mock Mode]');
    expect(pbx.userAgents).toHaveLength(0);
  });

  it('unregisters after 800 ms and clears the flag', async () => {
    start();
    const done = api().unregisterSip();
    await vi.advanceTimersByTimeAsync(0);
    expect(state()).toBe('Registering');
    expect(localStorage.getItem('sip_auto_register')).toBe('false');
    await vi.advanceTimersByTimeAsync(799);
    expect(state()).toBe('Registering');
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(state()).toBe('Unregistered');
    expect(pbx.userAgents).toHaveLength(0);
  });

  it('switching to a mock account stops the earlier real user agent', async () => {
    start();
    await registerReal();
    const realAgent = pbx.lastUserAgent!;
    const done = api().registerSip(mock);
    await vi.advanceTimersByTimeAsync(2000);
    await done;
    expect(realAgent.stop).toHaveBeenCalled();
    expect(state()).toBe('Registered');
  });
});

describe('automatic registration at start', () => {
  it('starts "Registering" and registers 500 ms after start with the stored account', async () => {
    const secrets = storeAccount(real, true);
    start(secrets);
    expect(state()).toBe('Registering');
    expect(log).toHaveBeenCalledWith('SIP Context: Auto-register flag is true, connecting...');
    await vi.advanceTimersByTimeAsync(2499);
    expect(pbx.userAgents).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(state()).toBe('Registered');
    expect(pbx.lastUserAgent!.options.authorizationPassword).toBe('pw-2002');
  });

  it('waits for a slow secret store before using the password', async () => {
    const secrets = storeAccount(real, true);
    const read = secrets.read.bind(secrets);
    secrets.read = () => new Promise((resolve) => setTimeout(() => resolve(read()), 3000));
    start(secrets);
    await vi.advanceTimersByTimeAsync(6000);
    expect(state()).toBe('Registered');
    expect(pbx.lastUserAgent!.options.authorizationPassword).toBe('pw-2002');
  });

  it('does not register when the user disconnected last time, nor after teardown', async () => {
    storeAccount(real, false);
    start();
    expect(state()).toBe('Unregistered');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(pbx.userAgents).toHaveLength(0);
    engine.dispose();

    storeAccount(real, true);
    start();
    engine.dispose();
    await vi.advanceTimersByTimeAsync(10_000);
    expect(pbx.userAgents).toHaveLength(0);
  });
});

describe('a real account', () => {
  it('is "Registered" only once the registrar accepts, with the account in the user agent', async () => {
    pbx.answer = 'silent';
    start();
    const done = api().registerSip(real);
    await vi.advanceTimersByTimeAsync(2000);
    expect(state()).toBe('Registering');
    const { options } = pbx.lastUserAgent!;
    expect(options.uri.toString()).toBe('sip:2002@127.0.0.1');
    expect(options.transportOptions.server).toBe(real.websocketUrl);
    expect(options.authorizationUsername).toBe('2002');
    expect(options.sessionDescriptionHandlerFactoryOptions).toEqual({
      peerConnectionConfiguration: { iceServers: [] },
    });
    void done;
  });

  it('a refused REGISTER (wrong password) ends "RegistrationFailed" and is not retried', async () => {
    localStorage.setItem('sip_auto_register', 'true');
    pbx.answer = 401;
    start();
    await vi.advanceTimersByTimeAsync(5000);
    await registerReal();
    expect(state()).toBe('RegistrationFailed');
    expect(errors).toHaveBeenCalledWith('SIP JS Registration Error:', expect.any(Error));
    expect(localStorage.getItem('sip_auto_register')).toBe('true');
    const registers = pbx.registerers.reduce((n, r) => n + r.register.mock.calls.length, 0);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(pbx.registerers.reduce((n, r) => n + r.register.mock.calls.length, 0)).toBe(registers);
  });

  it('an unreachable server on a first connect fails and is not retried', async () => {
    pbx.up = false;
    start();
    await registerReal();
    expect(state()).toBe('RegistrationFailed');
    await vi.advanceTimersByTimeAsync(120_000);
    expect(pbx.lastUserAgent!.reconnect).not.toHaveBeenCalled();
  });

  it('a failed unregister still stops the user agent', async () => {
    start();
    await registerReal();
    const registerer = pbx.registerers.at(-1)!;
    registerer.unregister.mockRejectedValueOnce(new Error('transport gone'));
    await api().unregisterSip();
    expect(errors).toHaveBeenCalledWith('SIP JS Unregister Error:', expect.any(Error));
    expect(pbx.lastUserAgent!.stop).toHaveBeenCalled();
    expect(state()).toBe('Unregistered');
    expect(localStorage.getItem('sip_auto_register')).toBe('false');
  });
});

describe('keeping the registration', () => {
  it.each([
    [0, 0],
    [1, 1000],
    [2, 2000],
    [3, 3000],
    [4, 5000],
    [5, 8000],
    [7, 21_000],
    [8, 30_000],
    [20, 30_000],
  ])('reconnect attempt %i waits %i ms', (attempt, wait) => {
    expect(reconnectDelay(attempt)).toBe(wait);
  });

  it('a dropped WebSocket shows at once and reconnects the same user agent when the PBX returns', async () => {
    start();
    await registerReal();
    const ua = pbx.lastUserAgent!;
    pbx.crash();
    expect(state()).toBe('RegistrationFailed');

    // Attempts at once, then after 1, 2 and 3 s: at 0, 1, 3 and 6 s after the drop.
    const attemptTimes: number[] = [];
    const t0 = Date.now();
    ua.reconnect.mockImplementation(async () => {
      attemptTimes.push(Date.now() - t0);
      if (!pbx.up) throw new Error('refused');
      ua.connected = true;
    });
    await vi.advanceTimersByTimeAsync(6000);
    expect(attemptTimes).toEqual([0, 1000, 3000, 6000]);

    pbx.up = true;
    await vi.advanceTimersByTimeAsync(8000);
    expect(state()).toBe('Registered');
    expect(ua.stop).not.toHaveBeenCalled();
    expect(pbx.userAgents).toHaveLength(1);
  });

  it('the back-off is capped at 30 s, and coming back online retries at once', async () => {
    start();
    await registerReal();
    const ua = pbx.lastUserAgent!;
    pbx.crash();
    await vi.advanceTimersByTimeAsync(200_000);
    const calls = ua.reconnect.mock.calls.length;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(ua.reconnect.mock.calls.length).toBe(calls + 1);

    pbx.up = true;
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(0);
    expect(state()).toBe('Registered');
  });

  it('a failed refresh shows "RegistrationFailed" and registers again', async () => {
    start();
    await registerReal();
    pbx.registerers.at(-1)!.lose();
    expect(state()).toBe('RegistrationFailed');
    await vi.advanceTimersByTimeAsync(0);
    expect(state()).toBe('Registered');
  });

  it('a user who disconnects stops the reconnecting', async () => {
    start();
    await registerReal();
    const ua = pbx.lastUserAgent!;
    pbx.crash();
    await vi.advanceTimersByTimeAsync(1500);
    await api().unregisterSip();
    const calls = ua.reconnect.mock.calls.length;
    pbx.up = true;
    window.dispatchEvent(new Event('online'));
    await vi.advanceTimersByTimeAsync(120_000);
    expect(ua.reconnect.mock.calls.length).toBe(calls);
    expect(state()).toBe('Unregistered');
  });
});

describe('telling the calls', () => {
  it('of a dropped connection at once, and of the return once registered on the new one', async () => {
    const onConnectionLost = vi.fn();
    const onReconnected = vi.fn();
    const registration = new Registration({
      store: makeStore({ registrationState: 'Unregistered' }),
      passwordReady: Promise.resolve(),
      onInvite: vi.fn(),
      onConnectionLost,
      onReconnected,
      sip: pbx.factory,
    });
    const registered = registration.register(real);
    await vi.advanceTimersByTimeAsync(2000);
    await registered;
    expect([onConnectionLost, onReconnected].map((hook) => hook.mock.calls.length)).toEqual([0, 0]);

    pbx.crash();
    expect(onConnectionLost).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(5000);
    expect(onReconnected).not.toHaveBeenCalled();
    pbx.up = true;
    await vi.advanceTimersByTimeAsync(5000);
    expect(onReconnected).toHaveBeenCalledTimes(1);
    registration.dispose();
  });
});
