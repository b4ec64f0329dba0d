import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePbx } from './engineFakes';
import { PASSWORD_NOT_KEPT_ALERT } from './persistence';
import type { HostBridge } from './host';
import { PhoneEngine } from './phoneEngine';
import { deviceType } from './provisioning';
import type { SipConfig } from './types';

// The engine inside the desktop host: the password goes through the host's secret-store commands,
// and a certificate the host refused is put to the user, who alone can trust it.

const account: SipConfig = {
  username: '2002',
  domain: '127.0.0.1',
  password: 'pw-2002',
  websocketUrl: 'wss://127.0.0.1:8089/ws',
};

const PINNED = 'a'.repeat(64);
const RENEWED = 'b'.repeat(64);

let invoked: { cmd: string; args?: object }[];
let hostPassword: string;
/** No Secret Service: saving and reading the password fail. */
let secretServiceMissing: boolean;
/** The host's certificate policy at the PBX: what it presents and what is pinned there. */
let certificate: { presented: string; pinned: string | null; refused: boolean };
let pbx: FakePbx;
let engine: PhoneEngine;

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  invoked = [];
  hostPassword = '';
  secretServiceMissing = false;
  certificate = { presented: PINNED, pinned: PINNED, refused: false };
  pbx = new FakePbx();
  // The WebSocket opens only when the certificate presented is the pinned one.
  Object.defineProperty(pbx, 'up', {
    get: () => {
      const trusted = certificate.presented === certificate.pinned;
      if (!trusted) certificate.refused = true;
      return trusted;
    },
  });
  const answers: Record<string, (args: Record<string, unknown>) => unknown> = {
    save_sip_password: ({ password }) => {
      if (secretServiceMissing) throw 'the desktop has no Secret Service';
      hostPassword = password as string;
      return null;
    },
    read_sip_password: () => {
      if (secretServiceMissing) throw 'the desktop has no Secret Service';
      return hostPassword;
    },
    certificate_refusal: () => {
      if (!certificate.refused) return null;
      certificate.refused = false;
      return {
        host: '127.0.0.1',
        port: 8089,
        fingerprint: certificate.presented,
        pinnedFingerprint: certificate.pinned,
      };
    },
    trust_certificate: ({ fingerprint }) => {
      certificate.pinned = fingerprint as string;
      return null;
    },
  };
  const bridge: HostBridge = {
    kind: 'desktop',
    core: {
      invoke: async (cmd, args) => {
        invoked.push({ cmd, args });
        return answers[cmd]((args ?? {}) as Record<string, unknown>);
      },
    },
    window: { getCurrent: () => ({}) as ReturnType<HostBridge['window']['getCurrent']> },
  };
  window.__TALVERA_HOST__ = bridge;
  for (const level of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
});

afterEach(() => {
  engine?.dispose();
  delete window.__TALVERA_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function start() {
  engine = new PhoneEngine({ sip: pbx.factory });
  engine.start();
  return engine.getApi;
}

async function register(config?: SipConfig) {
  const done = engine.getApi().registerSip(config);
  await vi.advanceTimersByTimeAsync(2000);
  await done;
}

describe('in the desktop host', () => {
  it('keeps the password in the host secret store and reads it back at the next start', async () => {
    start();
    await engine.whenPasswordReady();
    engine.getApi().updateConfig(account);
    await vi.waitFor(() => expect(hostPassword).toBe('pw-2002'));
    expect(localStorage.getItem('sip_config')).not.toContain('pw-2002');
    engine.dispose();

    const api = start();
    await engine.whenPasswordReady();
    expect(api().sipConfig).toEqual(account);
    expect(invoked.map((call) => call.cmd)).toContain('read_sip_password');
  });

  const trusted = () =>
    invoked.filter((call) => call.cmd === 'trust_certificate').map((call) => call.args);

  it.each([
    ['on first use', null],
    ['after the pinned certificate changed', PINNED],
  ])(
    'asks about a certificate the host refused %s, and only the user can trust it',
    async (_, pinned) => {
      certificate = { presented: RENEWED, pinned, refused: false };
      start();
      await register(account); // as "Save & Connect" does
      expect(engine.getApi().registrationState).toBe('RegistrationFailed');
      await vi.advanceTimersByTimeAsync(0);
      expect(engine.getPrompts().certificate).toEqual({
        host: '127.0.0.1',
        port: 8089,
        fingerprint: RENEWED,
        pinnedFingerprint: pinned,
      });
      // Retrying could not help: nothing is tried again while the question is open.
      await vi.advanceTimersByTimeAsync(60_000);
      expect(pbx.userAgents).toHaveLength(1);
      await register(); // nor does "Connect" trust anything by itself
      expect(trusted()).toEqual([]);

      engine.getPrompts().answerCertificate(true);
      await vi.advanceTimersByTimeAsync(2000);
      expect(trusted()).toEqual([{ url: account.websocketUrl, fingerprint: RENEWED }]);
      expect(engine.getPrompts().certificate).toBeNull();
      expect(engine.getApi().registrationState).toBe('Registered');
    },
  );

  it('keeps refusing a certificate the user did not trust', async () => {
    certificate = { presented: RENEWED, pinned: PINNED, refused: false };
    start();
    await register(account);
    await vi.advanceTimersByTimeAsync(0);
    engine.getPrompts().answerCertificate(false);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(engine.getPrompts().certificate).toBeNull();
    expect(trusted()).toEqual([]);
    expect(certificate.pinned).toBe(PINNED);
    expect(engine.getApi().registrationState).toBe('RegistrationFailed');
  });

  it('without a Secret Service: tells the user at save time and asks at the next start', async () => {
    secretServiceMissing = true;
    start();
    await engine.whenPasswordReady();
    engine.getApi().updateConfig(account);
    await register(account);
    expect(engine.getApi().registrationState).toBe('Registered');
    expect(engine.getApi().alertMessage).toBe(PASSWORD_NOT_KEPT_ALERT);
    expect(localStorage.getItem('sip_config')).not.toContain(account.password);
    engine.dispose();

    // Next start, registered at the last use: the account is there, the password is not.
    const api = start();
    await engine.whenPasswordReady();
    await vi.advanceTimersByTimeAsync(3000);
    expect(engine.getPrompts().passwordNeeded).toBe(true);
    expect(api().sipConfig).toEqual({ ...account, password: '' });
    expect(api().registrationState).toBe('RegistrationFailed');
    expect(pbx.userAgents).toHaveLength(1); // no REGISTER with an empty password

    // Entering it again, as the Settings form does.
    api().updateConfig(account);
    await register(account);
    expect(engine.getPrompts().passwordNeeded).toBe(false);
    expect(api().registrationState).toBe('Registered');
    expect(pbx.lastUserAgent?.options.authorizationPassword).toBe(account.password);
  });

  it('reports the device type "pc"', () => {
    expect(deviceType()).toBe('pc');
  });
});
