import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CHECK_INTERVAL_MS, UpdateChecker, type UpdateState } from './updateChecker';
import { installFakeFetch, installFakeHost, removeFakes } from './testing';

const BASE = 'https://updates.test';
const INSTALLER = `${BASE}/downloads/Talvera-Setup.exe`;
const NO_OFFER: UpdateState = {
  currentVersion: '1.5.1',
  updateAvailable: false,
  serverVersion: '',
  updateNotes: '',
  downloadUrl: '',
};

let warn: ReturnType<typeof vi.spyOn>;
let error: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  error = vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(removeFakes);

function checker() {
  return new UpdateChecker(BASE, '1.5.1');
}

describe('a check through the desktop host', () => {
  it.each([
    ['the same version', { version: '1.5.1' }, NO_OFFER],
    ['the same version with a zero piece', { version: '1.5.1.0' }, NO_OFFER],
    ['an older version', { version: '1.4.9', notes: 'old' }, NO_OFFER],
    ['no version at all', { notes: 'x' }, NO_OFFER],
    [
      'a newer version without notes or platforms',
      { version: '1.5.2' },
      {
        ...NO_OFFER,
        updateAvailable: true,
        serverVersion: '1.5.2',
        updateNotes: 'Bug fixes and performance improvements.',
        downloadUrl: INSTALLER,
      },
    ],
    [
      'empty notes and an empty installer address',
      { version: '1.5.2', notes: '', platforms: { 'windows-x86_64': { url: '' } } },
      {
        ...NO_OFFER,
        updateAvailable: true,
        serverVersion: '1.5.2',
        updateNotes: 'Bug fixes and performance improvements.',
        downloadUrl: INSTALLER,
      },
    ],
    [
      'a "v" version with notes and its own installer',
      {
        version: 'v1.6.0',
        notes: 'Faster calls.',
        platforms: {
          'windows-x86_64': { url: 'https://cdn.test/setup-1.6.0.exe' },
          android: { url: 'https://cdn.test/phone.apk' },
        },
      },
      {
        ...NO_OFFER,
        updateAvailable: true,
        serverVersion: 'v1.6.0',
        updateNotes: 'Faster calls.',
        downloadUrl: 'https://cdn.test/setup-1.6.0.exe',
      },
    ],
  ])('%s', async (_name, manifest, expected) => {
    const invoke = installFakeHost({ manifest: JSON.stringify(manifest) });
    const fetch = installFakeFetch(new Error('the page must not fetch'));
    const c = checker();
    await c.check();
    expect(c.state).toEqual(expected);
    expect(invoke).toHaveBeenCalledWith('fetch_update_manifest', {});
    expect(fetch).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it.each([
    [
      'its own entry',
      { 'linux-x86_64': { url: 'https://cdn.test/talvera.deb' } },
      'https://cdn.test/talvera.deb',
    ],
    ['only a Windows installer', { 'windows-x86_64': { url: 'https://cdn.test/setup.exe' } }, BASE],
    ['an empty entry', { 'linux-x86_64': { url: '' } }, BASE],
    ['no platforms at all', undefined, BASE],
  ])(
    'a Linux host with %s is offered its download or the update site',
    async (_name, platforms, downloadUrl) => {
      installFakeHost({
        manifest: JSON.stringify({ version: '1.5.2', platforms }),
        platform: 'linux-x86_64',
      });
      const c = checker();
      await c.check();
      expect(c.state).toMatchObject({ updateAvailable: true, downloadUrl });
    },
  );

  it.each([
    ['a numeric version', '{"version": 1.6}'],
    ['a null manifest', 'null'],
    ['a manifest that is not an object', '"1.6.0"'],
  ])('%s is warned about and changes nothing', async (_name, body) => {
    installFakeHost({ manifest: body });
    const c = checker();
    await c.check();
    expect(c.state).toEqual(NO_OFFER);
    expect(warn).toHaveBeenCalledExactlyOnceWith(
      'Unable to reach auto-update server:',
      expect.any(TypeError),
    );
  });

  it('keeps an earlier offer when a later manifest is not newer', async () => {
    installFakeHost({ manifest: '{"version":"1.6"}' });
    const c = checker();
    await c.check();
    installFakeHost({ manifest: '{"version":"1.5.1"}' });
    await c.check();
    expect(c.state).toMatchObject({ updateAvailable: true, serverVersion: '1.6' });
  });
});

describe('the page fallback', () => {
  it.each([
    ['the host fails', { fail: 'Connection refused' }, 'Connection refused'],
    ['the host answers with no JSON', '<html>gateway</html>', expect.any(SyntaxError)],
  ])('%s: one page fetch with a fresh query', async (_name, manifest, hostError) => {
    vi.spyOn(Date, 'now').mockReturnValue(1_765_000_000_000);
    installFakeHost({ manifest });
    const fetch = installFakeFetch('{"version":"1.5.2"}');
    const c = checker();
    await c.check();
    expect(warn).toHaveBeenCalledExactlyOnceWith(
      'Native fetch failed, using browser fallback:',
      hostError,
    );
    expect(fetch).toHaveBeenCalledExactlyOnceWith(`${BASE}/update.json?t=1765000000000`);
    expect(c.state).toMatchObject({ updateAvailable: true, downloadUrl: INSTALLER });
  });

  it('only logs when the page cannot reach the server either', async () => {
    installFakeHost({ manifest: { fail: 'Could not resolve host' } });
    const unreachable = new TypeError('Failed to fetch');
    installFakeFetch(unreachable);
    const c = checker();
    await c.check();
    expect(c.state).toEqual(NO_OFFER);
    expect(warn.mock.calls).toEqual([
      ['Native fetch failed, using browser fallback:', 'Could not resolve host'],
      ['Unable to reach auto-update server:', unreachable],
    ]);
  });

  it('ends silently on an answer outside 2xx', async () => {
    const fetch = installFakeFetch('{"version":"9.9.9"}', 404);
    const c = checker();
    await c.check();
    expect(fetch).toHaveBeenCalledOnce();
    expect(c.state).toEqual(NO_OFFER);
    expect(warn).not.toHaveBeenCalled();
    expect(error).not.toHaveBeenCalled();
  });

  it('warns about invalid JSON from the page fetch', async () => {
    installFakeFetch('{"version":');
    const c = checker();
    await c.check();
    expect(c.state).toEqual(NO_OFFER);
    expect(warn).toHaveBeenCalledExactlyOnceWith(
      'Unable to reach auto-update server:',
      expect.any(SyntaxError),
    );
  });

  it.each([
    ['a plain browser is sent to the update site', undefined, BASE],
    ['a native mobile runtime gets its package', true, `${BASE}/downloads/Talvera.apk`],
  ])('%s', async (_name, native, downloadUrl) => {
    if (native) vi.stubGlobal('Capacitor', { isNativePlatform: () => native });
    installFakeFetch('{"version":"1.5.2","platforms":{"windows-x86_64":{"url":"https://x/"}}}');
    const c = checker();
    await c.check();
    expect(c.state).toMatchObject({ updateAvailable: true, downloadUrl });
  });
});

describe('the schedule', () => {
  it('checks at once, then every 20 minutes until stopped; "Later" lasts until the next check', async () => {
    vi.useFakeTimers();
    const invoke = installFakeHost({ manifest: '{"version":"1.5.2"}' });
    const c = checker();
    const stop = c.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(c.state.updateAvailable).toBe(true);

    c.dismissUpdate();
    expect(c.state).toMatchObject({ updateAvailable: false, serverVersion: '1.5.2' });
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS - 1);
    expect(c.state.updateAvailable).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(invoke).toHaveBeenCalledTimes(2);
    expect(c.state.updateAvailable).toBe(true);

    stop();
    await vi.advanceTimersByTimeAsync(CHECK_INTERVAL_MS * 3);
    expect(invoke).toHaveBeenCalledTimes(2);
  });
});

describe('performUpdate', () => {
  async function offered(manifest: object, openUrl?: { fail: string }) {
    const invoke = installFakeHost({ manifest: JSON.stringify(manifest), openUrl });
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    const c = checker();
    await c.check();
    await c.performUpdate();
    return { c, invoke, open };
  }

  it('asks the host to open the installer and keeps the offer', async () => {
    const { c, invoke, open } = await offered({ version: '1.5.2' });
    expect(invoke).toHaveBeenLastCalledWith('open_url', { url: INSTALLER });
    expect(open).not.toHaveBeenCalled();
    expect(c.state.updateAvailable).toBe(true);
  });

  it('falls back to a new window when the host cannot open it', async () => {
    const { open } = await offered({ version: '1.5.2' }, { fail: 'no handler' });
    expect(error).toHaveBeenCalledExactlyOnceWith(
      "Opening the download address through the host's open_url command failed:",
      'no handler',
    );
    expect(open).toHaveBeenCalledExactlyOnceWith(INSTALLER, '_blank');
  });

  it('never hands a non-web address from the manifest to a new window', async () => {
    const hostile = 'file:///usr/bin/xterm';
    const { invoke, open } = await offered(
      { version: '1.5.2', platforms: { 'windows-x86_64': { url: hostile } } },
      { fail: 'open_url: only http and https addresses are opened' },
    );
    expect(invoke).toHaveBeenLastCalledWith('open_url', { url: hostile });
    expect(open).not.toHaveBeenCalled();
  });
});
