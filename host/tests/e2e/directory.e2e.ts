// The company directory with the real host against the testbed's slapd: searches by name and by
// number, refused credentials, a stopped server, and the trust question for a self-signed ldaps
// server, asked once and again when its certificate changes.
import { execFileSync } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ROOT, startHost, stopHost, tempHome, type Host } from './host';
import settings from '../../../testbed/directory/settings.json';

const state = tempHome();
const directoryEnv = { ...process.env, TALVERA_TESTBED_STATE: state };
const startDirectory = () =>
  execFileSync(join(ROOT, 'testbed/directory/start'), { env: directoryEnv });
const stopDirectory = () =>
  execFileSync(join(ROOT, 'testbed/directory/stop'), { env: directoryEnv });
const certificateFingerprint = () =>
  new X509Certificate(readFileSync(join(state, 'directory/cert.pem'))).fingerprint256
    .replaceAll(':', '')
    .toLowerCase();

const PUBLIC = settings.public;
const PRIVATE = { ...PUBLIC, baseDn: settings.private.baseDn };
const BOUND = { ...PRIVATE, bindDn: settings.private.bindDn };

interface Person {
  name: string;
  numbers: { number: string; kind: string }[];
  email?: string;
  title?: string;
  department?: string;
}
type Answer = {
  status: string;
  people?: Person[];
  truncated?: boolean;
  person?: Person | null;
  problem?: string;
  detail?: string;
};

function invoke<T = Answer>(host: Host, cmd: string, args: object): Promise<T> {
  return host.page.evaluate(
    (c, a) => window.__TALVERA_HOST__!.core.invoke(c, a) as Promise<T>,
    cmd,
    args,
  ) as Promise<T>;
}

const search = (host: Host, config: object, query: string, limit = 20) =>
  invoke(host, 'search_directory', { config, query, limit });

let host: Host;

beforeAll(async () => {
  startDirectory();
  host = await startHost();
  // The phone has booted, so that its staying usable later is a finding and not a race.
  await host.page.waitForSelector('[aria-label="Call"]');
});

afterAll(async () => {
  await stopHost(host);
  stopDirectory();
  rmSync(state, { recursive: true, force: true });
});

describe('searching the directory', () => {
  it('finds colleagues by part of a name and by part of a number', async () => {
    const byPart = await search(host, PUBLIC, 'sa bare');
    expect(byPart.people!.map((p) => p.name)).toEqual(['Rosa Baresi']);
    const rosa = await search(host, PUBLIC, 'Rosa Bar');
    expect(rosa).toEqual({
      status: 'ok',
      people: [
        {
          name: 'Rosa Baresi',
          numbers: [{ number: '2010', kind: 'work' }],
          title: 'Reception',
          department: 'Front Desk',
        },
      ],
      truncated: false,
    });

    // Spaces and dashes do not count in numbers: any writing of a part finds the same person.
    for (const part of ['550 0042', '5500042', '550-0042']) {
      const answer = await search(host, PUBLIC, part);
      expect(answer.status, part).toBe('ok');
      expect(answer.people!.map((p) => p.numbers[0])).toEqual([
        { number: '+1 212 550 0042', kind: 'work' },
      ]);
    }

    // A common part of many names stops at the limit and says so.
    const many = await search(host, PUBLIC, 'an', 25);
    expect(many.people).toHaveLength(25);
    expect(many.truncated).toBe(true);
    for (const person of many.people!) expect(person.name.toLowerCase()).toContain('an');

    // Filter syntax typed into the search is text, not filter.
    expect(await search(host, PUBLIC, '*)(objectClass=*')).toEqual({
      status: 'ok',
      people: [],
      truncated: false,
    });
  });

  it('names a caller by the number, and says what is wrong with the settings', async () => {
    const caller = await invoke(host, 'lookup_directory_caller', {
      config: PUBLIC,
      number: '2010',
    });
    expect(caller).toMatchObject({ status: 'ok', person: { name: 'Rosa Baresi' } });
    expect(
      await invoke(host, 'lookup_directory_caller', { config: PUBLIC, number: '+1 212 550 0042' }),
    ).toMatchObject({
      status: 'ok',
      person: { numbers: expect.arrayContaining([{ number: '+1 212 550 0042', kind: 'work' }]) },
    });
    expect(
      await invoke(host, 'lookup_directory_caller', { config: PUBLIC, number: '9999' }),
    ).toEqual({ status: 'ok', person: null });

    expect(await invoke(host, 'test_directory', { config: PUBLIC })).toEqual({
      status: 'ok',
      detail: 'Connected anonymously; 1000 or more entries under dc=talvera,dc=test.',
    });
    expect(
      await invoke(host, 'test_directory', { config: { ...PUBLIC, baseDn: 'dc=nowhere' } }),
    ).toMatchObject({ status: 'failed', problem: 'no-base' });
  });

  it('binds with the saved password and refuses a wrong one in words', async () => {
    expect(await search(host, PRIVATE, 'a')).toMatchObject({
      status: 'failed',
      problem: 'credentials',
    });
    expect(await invoke(host, 'save_directory_password', { password: 'not-the-password' })).toBe(
      null,
    );
    expect(await invoke(host, 'test_directory', { config: BOUND })).toEqual({
      status: 'failed',
      problem: 'credentials',
      detail: 'The directory refused the bind DN or password: check them in Settings > Directory.',
    });
    await invoke(host, 'save_directory_password', { password: settings.private.password });
    const found = await search(host, BOUND, 'a', 5);
    expect(found).toMatchObject({ status: 'ok', truncated: true });
    expect(found.people).toHaveLength(5);
    // The password lives in its own entry, apart from the SIP password, and in no log.
    expect(await invoke<string>(host, 'read_sip_password', {})).not.toBe(settings.private.password);
    expect(host.stderr()).not.toContain(settings.private.password);
  });

  it('says a stopped server is unreachable within the time-out, and the phone stays usable', async () => {
    stopDirectory();
    try {
      const started = Date.now();
      const answer = await search(host, PUBLIC, 'rosa');
      expect(Date.now() - started).toBeLessThan(5000);
      expect(answer).toMatchObject({ status: 'failed', problem: 'unreachable' });
      expect(answer.detail).toContain('127.0.0.1:10389');
      // Other commands answer meanwhile, and the page still works.
      expect(await invoke<boolean>(host, 'get_autostart', {})).toBe(false);
      expect(await host.page.$('[aria-label="Call"]')).not.toBeNull();
    } finally {
      startDirectory();
    }
  });
});

describe('a self-signed directory server', () => {
  const TLS = { ...PUBLIC, url: settings.ldaps };
  const refusal = (url: string) =>
    invoke<{ fingerprint: string; pinnedFingerprint: string | null } | null>(
      host,
      'certificate_refusal',
      { url },
    );

  it('asks for trust once, and again when its certificate changes', async () => {
    expect(await search(host, TLS, 'rosa')).toMatchObject({
      status: 'failed',
      problem: 'certificate',
    });
    const first = certificateFingerprint();
    expect(await refusal(TLS.url)).toMatchObject({ fingerprint: first, pinnedFingerprint: null });
    expect(
      await invoke(host, 'trust_certificate', { url: TLS.url, fingerprint: first }),
    ).toBeNull();
    for (let i = 0; i < 2; i++) {
      expect(await search(host, TLS, 'rosa bar')).toMatchObject({
        status: 'ok',
        people: [{ name: 'Rosa Baresi' }],
      });
    }
    expect(await refusal(TLS.url)).toBeNull();

    // StartTLS on the other port is another server to the pins: asked about on its own.
    const startTls = { ...PUBLIC, startTls: true };
    expect(await search(host, startTls, 'rosa')).toMatchObject({ problem: 'certificate' });
    expect(await refusal(startTls.url)).toMatchObject({ fingerprint: first });

    // A new certificate at the same server: refused, shown with the one trusted before.
    stopDirectory();
    rmSync(join(state, 'directory'), { recursive: true, force: true });
    startDirectory();
    const second = certificateFingerprint();
    expect(second).not.toBe(first);
    expect(await search(host, TLS, 'rosa')).toMatchObject({
      status: 'failed',
      problem: 'certificate',
    });
    expect(await refusal(TLS.url)).toEqual({
      host: '127.0.0.1',
      port: 10636,
      fingerprint: second,
      pinnedFingerprint: first,
    });
    await invoke(host, 'trust_certificate', { url: TLS.url, fingerprint: second });
    expect(await search(host, TLS, 'rosa bar')).toMatchObject({ status: 'ok' });
  });
});
