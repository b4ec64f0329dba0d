import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePbx } from './engineFakes';
import type { HostBridge } from './host';
import { PhoneEngine } from './phoneEngine';
import { deviceType } from './provisioning';
import type { SipConfig } from './types';

// The engine inside the desktop host: the password goes through the host's secret-store commands,
// and the host learns which PBX certificate to expect before each connection.

const account: SipConfig = {
  username: '2002',
  domain: '127.0.0.1',
  password: 'pw-2002',
  websocketUrl: 'wss://127.0.0.1:8089/ws',
};

let invoked: { cmd: string; args?: object }[];
let hostPassword: string;
let engine: PhoneEngine;

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  invoked = [];
  hostPassword = '';
  const bridge: HostBridge = {
    kind: 'desktop',
    core: {
      invoke: async (cmd, args) => {
        invoked.push({ cmd, args });
        if (cmd === 'save_sip_password') hostPassword = (args as { password: string }).password;
        return cmd === 'read_sip_password' ? hostPassword : null;
      },
    },
    window: { getCurrent: () => ({}) as ReturnType<HostBridge['window']['getCurrent']> },
  };
  window.__TALVERA_HOST__ = bridge;
  vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  engine?.dispose();
  delete window.__TALVERA_HOST__;
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function start() {
  engine = new PhoneEngine({ sip: new FakePbx().factory });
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

  it('names the PBX before connecting; only a newly given account clears the pinned certificate', async () => {
    start();
    engine.getApi().updateConfig(account);
    await register(account);
    await register();
    const told = invoked.filter((call) => call.cmd === 'set_pbx_server').map((call) => call.args);
    expect(told).toEqual([
      { websocketUrl: account.websocketUrl, newAccount: true },
      { websocketUrl: account.websocketUrl, newAccount: false },
    ]);
  });

  it('reports the device type "pc"', () => {
    expect(deviceType()).toBe('pc');
  });
});
