import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakePbx, MemorySecretStore, allStoredText } from './engineFakes';
import { PhoneEngine } from './phoneEngine';
import { makeDeviceId } from './provisioning';
import { installFakeDirectoryHost, type FakeDirectoryHost } from '../testing/fakeDirectoryHost';

const account = {
  username: '2003',
  domain: '127.0.0.1',
  password: 'pw-2003',
  websocketUrl: 'mock://pbx',
};

type Answer = { status: number; body?: string } | Error;
let answers: Answer[];
let requests: { url: string; init: RequestInit }[];
let engine: PhoneEngine;
let secrets: MemorySecretStore;

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  requests = [];
  answers = [];
  vi.stubGlobal('fetch', async (url: string, init: RequestInit) => {
    requests.push({ url, init });
    const answer = answers.shift() ?? { status: 200, body: JSON.stringify(account) };
    if (answer instanceof Error) throw answer;
    return new Response(answer.body ?? null, { status: answer.status });
  });
  for (const level of ['log', 'warn', 'error'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  secrets = new MemorySecretStore();
  engine = new PhoneEngine({ secrets, sip: new FakePbx().factory });
  engine.start();
});

afterEach(() => {
  engine.dispose();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function activate(code: string, base?: string) {
  const result = engine.getApi().activateDevice(code, base);
  await vi.advanceTimersByTimeAsync(2000);
  return result;
}

const bodyOf = (index: number) => JSON.parse(requests[index].init.body as string);

describe('activateDevice', () => {
  it('stores the received account, the base as given and the device id, then registers', async () => {
    expect(await activate('482913', 'http://prov.test/api/')).toBe(true);
    expect(requests[0].url).toBe('http://prov.test/api/v1/provision/activate');
    expect(requests[0].init.method).toBe('POST');
    expect(new Headers(requests[0].init.headers).get('Content-Type')).toBe('application/json');
    const deviceId = localStorage.getItem('sip_device_uuid');
    expect(deviceId).toMatch(/^dev_[0-9a-z]{1,13}$/);
    expect(bodyOf(0)).toEqual({ code: '482913', device_id: deviceId, device_type: 'web' });
    expect(engine.getApi().sipConfig).toEqual(account);
    expect(localStorage.getItem('sip_provision_api_url')).toBe('http://prov.test/api/');
    expect(JSON.parse(localStorage.getItem('sip_config')!)).toEqual({
      username: '2003',
      domain: '127.0.0.1',
      websocketUrl: 'mock://pbx',
    });
    await vi.waitFor(() => expect(secrets.value).toBe('pw-2003'));
    expect(allStoredText()).not.toContain('pw-2003');
    expect(engine.getApi().registrationState).toBe('Registered');
  });

  it('uses the built-in API base when none is given', async () => {
    await activate('482913', '');
    expect(requests[0].url).toBe('http://127.0.0.1:8090/api/v1/provision/activate');
  });

  it.each([
    [
      'a refusal with an error text',
      { status: 403, body: '{"error":"Code expired."}' },
      'Code expired.',
    ],
    ['a refusal without an error text', { status: 404, body: '{}' }, 'Failed to activate device.'],
    ['a failure with no body', { status: 500 }, 'Failed to activate device.'],
    ['a failure body that is not JSON', { status: 502, body: '<html>' }, 'is not valid JSON'],
    ['a success body that is not JSON', { status: 200, body: '<html>' }, 'is not valid JSON'],
    ['an unreachable server', new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['a success body that is no account', { status: 200, body: 'null' }, 'holds no account'],
    [
      'an account with a password that is not text',
      { status: 200, body: JSON.stringify({ ...account, password: { hash: 'x' } }) },
      "answer's password is not text",
    ],
    [
      'an account with a numeric domain',
      { status: 200, body: JSON.stringify({ ...account, domain: 127 }) },
      "answer's domain is not text",
    ],
  ])('%s fails with the reason in the alert and changes nothing', async (_, answer, reason) => {
    const before = engine.getApi().sipConfig;
    answers = [answer];
    expect(await activate('111111')).toBe(false);
    expect(engine.getApi().alertMessage).toMatch(/^Activation failed: /);
    expect(engine.getApi().alertMessage).toContain(reason);
    expect(engine.getApi().sipConfig).toBe(before);
    expect(localStorage.getItem('sip_provision_api_url')).toBeNull();
    expect(localStorage.getItem('sip_device_uuid')).toMatch(/^dev_/);
  });

  it('takes a numeric user name as its text, and a null member as left out', async () => {
    answers = [
      { status: 200, body: JSON.stringify({ ...account, username: 2003, websocketUrl: null }) },
    ];
    expect(await activate('482913')).toBe(true);
    expect(engine.getApi().sipConfig).toEqual({ ...account, username: '2003', websocketUrl: '' });
  });

  it.each([
    ['voicemailNumber', 'text', ' *97 ', '*97'],
    ['voicemailNumber', 'a number', 8500, '8500'],
    ['voicemailNumber', 'neither', { number: '*97' }, ''],
    ['pickupCode', 'text', '*8', '*8'],
    ['pickupCode', 'neither', ['*8'], ''],
  ] as const)(
    'keeps a provisioned %s given as %s, outside the stored account',
    async (member, _, given, kept) => {
      answers = [{ status: 200, body: JSON.stringify({ ...account, [member]: given }) }];
      expect(await activate('482913')).toBe(true);
      expect(engine.getPresence()[member]).toBe(kept);
      const key = member === 'pickupCode' ? 'sip_pickup_code' : 'sip_voicemail_number';
      expect(localStorage.getItem(key)).toBe(kept || null);
      expect(JSON.parse(localStorage.getItem('sip_config')!)).not.toHaveProperty(member);
    },
  );

  describe('with a company directory', () => {
    const directory = { url: 'ldaps://ldap.example.com', baseDn: 'dc=example,dc=com' };
    let host: FakeDirectoryHost;
    beforeEach(() => (host = installFakeDirectoryHost()));
    afterEach(() => host.remove());

    it('keeps its settings with the others and hands its password to the secret store', async () => {
      const body = {
        ...account,
        directory: { ...directory, bindDn: 'cn=phone', password: 'ldap-pw' },
      };
      answers = [{ status: 200, body: JSON.stringify(body) }];
      expect(await activate('482913')).toBe(true);
      expect(engine.settings.directory.config()).toMatchObject({
        ...directory,
        bindDn: 'cn=phone',
      });
      expect(host.sent).toContainEqual({
        cmd: 'save_directory_password',
        args: { password: 'ldap-pw' },
      });
      expect(allStoredText()).not.toContain('ldap-pw');
    });

    it.each([
      ['settings that cannot work', { ...directory, url: 'http://ldap.example.com' }],
      ['a password that is not text', { ...directory, password: 1234 }],
      ['something other than an object', 'ldaps://ldap.example.com'],
    ])('fails the activation for %s, storing nothing', async (_, given) => {
      const before = engine.getApi().sipConfig;
      answers = [{ status: 200, body: JSON.stringify({ ...account, directory: given }) }];
      expect(await activate('482913')).toBe(false);
      expect(engine.getApi().alertMessage).toContain('directory');
      expect(engine.getApi().sipConfig).toBe(before);
      expect(localStorage.getItem('sip_directory')).toBeNull();
    });
  });

  it('sends the same device id in every request, also after a failure', async () => {
    answers = [{ status: 500 }];
    await activate('222222');
    await activate('482913');
    expect(bodyOf(1).device_id).toBe(bodyOf(0).device_id);
  });

  it('never logs the activation code', async () => {
    await activate('482913');
    const logged = JSON.stringify(
      ['log', 'warn', 'error'].flatMap((level) =>
        vi.mocked(console[level as 'log']).mock.calls.flat(),
      ),
    );
    expect(logged).toContain("SIP Context: Activating device type 'web'...");
    expect(logged).not.toContain('482913');
    expect(logged).not.toContain('pw-2003');
  });

  it('hands a stored push token on after a successful activation', async () => {
    localStorage.setItem('sip_fcm_push_token', 'tok-1');
    await activate('482913', 'http://prov.test/');
    expect(requests[1].url).toBe('http://prov.test/v1/provision/register-push');
    expect(bodyOf(1)).toEqual({ device_id: bodyOf(0).device_id, push_token: 'tok-1' });
  });
});

describe('registerPushToken', () => {
  it('needs a provisioning address and a device id', async () => {
    expect(await engine.getApi().registerPushToken('t')).toBe(false);
    localStorage.setItem('sip_provision_api_url', 'http://prov.test');
    expect(await engine.getApi().registerPushToken('t')).toBe(false);
    expect(requests).toHaveLength(0);
  });

  it('is true for a 2xx answer and false otherwise', async () => {
    localStorage.setItem('sip_provision_api_url', 'http://prov.test/');
    localStorage.setItem('sip_device_uuid', 'dev_1');
    answers = [{ status: 204 }, { status: 400 }, new TypeError('offline')];
    const api = engine.getApi();
    expect(await api.registerPushToken('t')).toBe(true);
    expect(requests[0].url).toBe('http://prov.test/v1/provision/register-push');
    expect(await api.registerPushToken('t')).toBe(false);
    expect(await api.registerPushToken('t')).toBe(false);
  });
});

describe('makeDeviceId', () => {
  it.each([
    [0.5, 'dev_i'],
    [0.123456789012345, `dev_${(0.123456789012345).toString(36).slice(2, 15)}`],
  ])('turns %d into %s', (random, id) => {
    expect(makeDeviceId(random)).toBe(id);
    expect(id.length).toBeLessThanOrEqual(17);
  });
});
