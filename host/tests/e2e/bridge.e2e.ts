// The page's bridge to the host: window operations, the key, commands that launch things,
// the secret store and the certificate pins.
import { execFileSync, spawn } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import {
  chmodSync,
  mkdirSync,
  readdirSync,
  readFileSync,
  rmSync,
  statSync,
  writeFileSync,
} from 'node:fs';
import { createServer, type Server } from 'node:https';
import { join } from 'node:path';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import {
  geometry,
  mainWindow,
  mainWindowBecomes,
  mainWindowShown,
  netWmState,
  startHost,
  stopHost,
  tempHome,
  waitFor,
  x,
  type Host,
} from './host';

type Page = Host['page'];

/** Calls a host command through the page's bridge; gives the value or the failure text. */
function invoke(page: Page, cmd: string, args?: object) {
  return page.evaluate(
    (c, a) =>
      window.__TALVERA_HOST__!.core.invoke(c, a).then(
        (value) => ({ ok: true, value }),
        (error: unknown) => ({ ok: false, error }),
      ),
    cmd,
    args,
  );
}

/** Any window operation by name, as BRIDGE.md's request(op, args) sends it. */
function windowOp(page: Page, op: string, args?: object) {
  return page.evaluate(
    (o, a) => {
      const current = window.__TALVERA_HOST__!.window.getCurrent() as unknown as {
        request(op: string, args?: object): Promise<void>;
      };
      return current.request(o, a).then(
        () => ({ ok: true }),
        (error: unknown) => ({ ok: false, error }),
      );
    },
    op,
    args,
  );
}

/**
 * Sends one raw request text over the page's web channel, as a forged page script could, and
 * gives the host's answer. Speaks the QWebChannel protocol directly; the page's own client keeps
 * getting every message that is not an answer to these calls.
 */
function rawRequest(page: Page, text: string, id: number) {
  return page.evaluate(
    (requestText: string, requestId: number) =>
      new Promise<unknown>((done) => {
        type Message = {
          type: number;
          id?: number;
          data?: unknown;
          signal?: number;
          args?: string[];
        };
        type Listing = Record<string, { methods: [string, number][]; signals: [string, number][] }>;
        const transport = (
          window as unknown as {
            qt: {
              webChannelTransport: {
                send(t: string): void;
                onmessage: (m: { data: string }) => void;
              };
            };
          }
        ).qt.webChannelTransport;
        const previous = transport.onmessage;
        const INIT = 900001;
        let answered = -1;
        transport.onmessage = (message) => {
          const data = JSON.parse(message.data) as Message;
          if (data.type === 10 && data.id === INIT) {
            const host = (data.data as Listing).talveraHost;
            answered = host.signals.find(([name]) => name === 'answered')![1];
            const method = host.methods.find(([name]) => name === 'request')![1];
            transport.send(JSON.stringify({ type: 7, object: 'talveraHost', signal: answered }));
            transport.send(
              JSON.stringify({
                type: 6,
                object: 'talveraHost',
                method,
                args: [requestText],
                id: INIT + 1,
              }),
            );
            return;
          }
          if (data.type === 10 && data.id === INIT + 1) return;
          previous(message);
          if (data.type === 1 && data.signal === answered) {
            const answer = JSON.parse(data.args![0]) as { id: number };
            if (answer.id === requestId) done(answer);
          }
        };
        transport.send(JSON.stringify({ type: 3, id: INIT }));
      }),
    text,
    id,
  );
}

describe('window operations from the page', () => {
  let host: Host;
  let windowId: string;
  beforeAll(async () => {
    host = await startHost();
  });
  beforeEach(async () => {
    windowId = await mainWindow(host.pid);
  });
  afterAll(() => stopHost(host));

  it('refuses hide, close, minimize and resizing, and changes nothing', async () => {
    const before = await geometry(windowId);
    for (const op of ['hide', 'close', 'minimize', 'setSize', 'setPosition', 'destroy']) {
      expect(await windowOp(host.page, op, { width: 10, height: 10 })).toEqual({
        ok: false,
        error: `window operation ${op} not allowed`,
      });
    }
    await new Promise((r) => setTimeout(r, 300));
    expect(await mainWindowShown(host.pid)).toBe(true);
    expect(await geometry(windowId)).toEqual(before);
  });

  it('shows a hidden window and restores a minimized one', async () => {
    await x('xdotool', 'windowactivate', '--sync', windowId);
    await x('xdotool', 'key', 'alt+F4');
    await mainWindowBecomes(host.pid, false);
    expect(await windowOp(host.page, 'show')).toEqual({ ok: true });
    await mainWindowBecomes(host.pid, true);

    await x('xdotool', 'windowminimize', '--sync', await mainWindow(host.pid));
    await mainWindowBecomes(host.pid, false);
    expect(await windowOp(host.page, 'unminimize')).toEqual({ ok: true });
    await mainWindowBecomes(host.pid, true);
  });

  it('pins the window on top and takes the pin off again', async () => {
    const onTop = (on: boolean) =>
      host.page.evaluate(
        (value) => window.__TALVERA_HOST__!.window.getCurrent().setAlwaysOnTop(value),
        on,
      );
    await onTop(true);
    await waitFor(
      async () => (await netWmState(windowId)).includes('_NET_WM_STATE_ABOVE'),
      'above',
    );
    await onTop(false);
    await waitFor(
      async () => !(await netWmState(windowId)).includes('_NET_WM_STATE_ABOVE'),
      'not above',
    );
    expect(await mainWindowShown(host.pid)).toBe(true);
  });

  it('takes the focus back from another window', async () => {
    const other = spawn('xmessage', ['-name', 'talvera-other', 'another window'], {
      stdio: 'ignore',
    });
    try {
      const otherId = await waitFor(
        () =>
          x('xdotool', 'search', '--onlyvisible', '--classname', 'talvera-other').catch(() => ''),
        'the other window',
      );
      await x('xdotool', 'windowactivate', '--sync', otherId.split('\n')[0]);
      await host.page.evaluate(() => window.__TALVERA_HOST__!.window.getCurrent().setFocus());
      await waitFor(async () => (await x('xdotool', 'getactivewindow')) === windowId, 'focus');
    } finally {
      other.kill();
    }
  });

  it('refuses a request with a wrong key before anything runs', async () => {
    await x('xdotool', 'windowactivate', '--sync', windowId);
    await x('xdotool', 'key', 'alt+F4');
    await mainWindowBecomes(host.pid, false);
    const forged = {
      key: '0'.repeat(64),
      id: 41,
      kind: 'window',
      label: 'main',
      op: 'show',
      args: {},
    };
    expect(await rawRequest(host.page, JSON.stringify(forged), 41)).toEqual({
      id: 41,
      ok: false,
      error: 'invalid bridge key',
    });
    const keyless = {
      id: 42,
      kind: 'invoke',
      cmd: 'open_url',
      args: { url: 'https://example.test/' },
    };
    expect(await rawRequest(host.page, JSON.stringify(keyless), 42)).toEqual({
      id: 42,
      ok: false,
      error: 'invalid bridge key',
    });
    await new Promise((r) => setTimeout(r, 500));
    expect(await mainWindowShown(host.pid)).toBe(false);
    // The page's own bridge still works afterwards.
    expect(await windowOp(host.page, 'show')).toEqual({ ok: true });
    await mainWindowBecomes(host.pid, true);
  });
});

describe('commands that leave the app', () => {
  let host: Host;
  let launches: string;
  let status: string;
  beforeAll(async () => {
    // A stand-in for the desktop's xdg-open that records the argument vector it was given.
    const home = tempHome();
    const bin = join(home, 'bin');
    mkdirSync(bin);
    launches = join(home, 'launches');
    writeFileSync(launches, '');
    // Exits with the status written in ./status, 0 when there is none.
    status = join(home, 'status');
    writeFileSync(
      join(bin, 'xdg-open'),
      `#!/bin/sh\nprintf '%s\\0' "$#" "$@" >> '${launches}'\nexit "$(cat '${status}' 2>/dev/null || echo 0)"\n`,
    );
    chmodSync(join(bin, 'xdg-open'), 0o755);
    host = await startHost({ home, env: { PATH: `${bin}:${process.env.PATH}` } });
  });
  afterAll(() => stopHost(host));

  const launched = () => readFileSync(launches, 'utf8').split('\0').filter(Boolean);

  it('open_url hands exactly the address to the default handler, without a shell', async () => {
    const url = 'https://example.test/a b?x=1&y=2|3^4;$(touch /tmp/talvera-pwned)';
    expect(await invoke(host.page, 'open_url', { url })).toEqual({ ok: true, value: null });
    await waitFor(() => launched().length >= 2, 'the launch');
    expect(launched()).toEqual(['1', url]);
    expect(() => statSync('/tmp/talvera-pwned')).toThrow();
  });

  it('open_url reports a handler that fails, so the page can offer another way', async () => {
    writeFileSync(status, '3');
    try {
      expect(await invoke(host.page, 'open_url', { url: 'https://example.test/x' })).toEqual({
        ok: false,
        error:
          'could not open https://example.test/x: xdg-open: no handler for the address is installed',
      });
    } finally {
      rmSync(status);
    }
  });

  it('open_url refuses other schemes and bad arguments, and launches nothing', async () => {
    writeFileSync(launches, '');
    const refused = await invoke(host.page, 'open_url', { url: 'file:///etc/passwd' });
    expect(refused.ok).toBe(false);
    expect(await invoke(host.page, 'open_url', {})).toMatchObject({
      ok: false,
      error: expect.stringMatching(/^invalid args `url` for command `open_url`: /),
    });
    expect(await invoke(host.page, 'FETCH_UPDATE_MANIFEST')).toEqual({
      ok: false,
      error: 'Command FETCH_UPDATE_MANIFEST not found',
    });
    await new Promise((r) => setTimeout(r, 500));
    expect(launched()).toEqual([]);
  });

  it('opens other sites in the browser and never navigates away', async () => {
    writeFileSync(launches, '');
    await host.page.evaluate(() => {
      const link = document.createElement('a');
      link.id = 'outside';
      link.href = 'https://example.test/help?topic=1&lang=en';
      link.textContent = 'help';
      link.style.cssText = 'position:fixed;top:0;left:0;z-index:99999;padding:20px;background:#fff';
      document.body.append(link);
    });
    await host.page.click('#outside');
    await waitFor(() => launched().length >= 2, 'the launch');
    expect(launched()).toEqual(['1', 'https://example.test/help?topic=1&lang=en']);

    // A script that sets another site's address does not take the page there either.
    writeFileSync(launches, '');
    await host.page.evaluate(() => {
      document.getElementById('outside')!.remove();
      window.location.href = 'https://example.test/elsewhere';
    });
    await waitFor(() => launched().length >= 2, 'the launch');
    expect(launched()).toEqual(['1', 'https://example.test/elsewhere']);
    expect(host.page.url()).toBe('http://talvera.localhost/');
    expect(await host.page.evaluate(() => !!window.__TALVERA_HOST__)).toBe(true);
  });

  it('drops addresses of other schemes', async () => {
    writeFileSync(launches, '');
    await host.page.evaluate(() => {
      window.location.href = 'file:///etc/passwd';
    });
    await new Promise((r) => setTimeout(r, 1000));
    expect(host.page.url()).toBe('http://talvera.localhost/');
    expect(launched()).toEqual([]);
  });
});

describe('devices', () => {
  let host: Host | undefined;
  afterEach(() => stopHost(host));

  it('grants the microphone and the camera to the app', async () => {
    // Chromium's fake capture devices stand in for the machine's microphone and camera.
    host = await startHost({
      env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream' },
    });
    const tracks = await host.page.evaluate(async () => {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: true, video: true });
      const kinds = stream.getTracks().map((track) => `${track.kind}:${track.readyState}`);
      stream.getTracks().forEach((track) => track.stop());
      return kinds.sort();
    });
    expect(tracks).toEqual(['audio:live', 'video:live']);
  });
});

describe('secret store', () => {
  let host: Host | undefined;
  afterEach(() => stopHost(host));

  it('saves and reads the SIP password in the Secret Service', async () => {
    host = await startHost();
    expect(await invoke(host.page, 'save_sip_password', { password: 'first-Secret' })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invoke(host.page, 'save_sip_password', { password: 'second-Sécret' })).toEqual({
      ok: true,
      value: null,
    });
    expect(await invoke(host.page, 'read_sip_password')).toEqual({
      ok: true,
      value: 'second-Sécret',
    });
    expect(execFileSync('secret-tool', ['lookup', 'entry', 'sip_password']).toString()).toBe(
      'second-Sécret',
    );
  });

  it('fails to save without a Secret Service and writes the password nowhere', async () => {
    const home = tempHome();
    host = await startHost({
      home,
      env: { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' },
    });
    const saved = await invoke(host.page, 'save_sip_password', { password: 'clear-text-canary' });
    expect(saved).toMatchObject({ ok: false, error: expect.stringMatching(/secret store/i) });
    await stopHost(host);
    const files = (dir: string): string[] =>
      readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
        e.isDirectory() ? files(join(dir, e.name)) : e.isFile() ? [join(dir, e.name)] : [],
      );
    const leaks = files(home).filter((f) => readFileSync(f).includes('clear-text-canary'));
    expect(leaks).toEqual([]);
  });
});

describe('certificates of the PBX', () => {
  let host: Host;
  const certs = tempHome();
  const servers: Server[] = [];

  function certificate(name: string) {
    execFileSync(
      'openssl',
      [
        'req',
        '-x509',
        '-newkey',
        'ec',
        '-pkeyopt',
        'ec_paramgen_curve:prime256v1',
        '-nodes',
        '-keyout',
        join(certs, `${name}.key`),
        '-out',
        join(certs, `${name}.crt`),
        '-days',
        '2',
        '-subj',
        `/CN=${name}`,
        '-addext',
        'subjectAltName=IP:127.0.0.1',
      ],
      { stdio: 'ignore' },
    );
    return {
      key: readFileSync(join(certs, `${name}.key`)),
      cert: readFileSync(join(certs, `${name}.crt`)),
    };
  }

  async function serve(name: string, port = 0): Promise<number> {
    const server = createServer(certificate(name), (_req, res) => {
      res.writeHead(200, { 'access-control-allow-origin': '*', connection: 'close' });
      res.end(name);
    });
    servers.push(server);
    await new Promise<void>((done) => server.listen(port, '127.0.0.1', done));
    return (server.address() as { port: number }).port;
  }

  async function stopServers() {
    for (const s of servers.splice(0)) {
      s.closeAllConnections();
      await new Promise((done) => s.close(done));
    }
  }

  const reach = (port: number) =>
    host.page.evaluate(
      (p) =>
        fetch(`https://127.0.0.1:${p}/`, { cache: 'no-store' }).then(
          (r) => r.text(),
          () => 'refused',
        ),
      port,
    );

  beforeAll(async () => {
    host = await startHost();
  });
  afterAll(async () => {
    await stopServers();
    await stopHost(host);
  });

  const fingerprintOf = (name: string) =>
    new X509Certificate(readFileSync(join(certs, `${name}.crt`))).fingerprint256
      .replaceAll(':', '')
      .toLowerCase();

  it('refuses an untrusted certificate until exactly that one is trusted at that server', async () => {
    const pbx = await serve('pbx-one');
    const other = await serve('other');
    const url = `wss://127.0.0.1:${pbx}/ws`;
    expect(await invoke(host.page, 'certificate_refusal', { url })).toEqual({
      ok: true,
      value: null,
    });
    expect(await reach(pbx)).toBe('refused');
    expect(await invoke(host.page, 'certificate_refusal', { url })).toEqual({
      ok: true,
      value: {
        host: '127.0.0.1',
        port: pbx,
        fingerprint: fingerprintOf('pbx-one'),
        pinnedFingerprint: null,
      },
    });
    const trusted = { url, fingerprint: fingerprintOf('pbx-one') };
    expect(await invoke(host.page, 'trust_certificate', trusted)).toEqual({
      ok: true,
      value: null,
    });
    expect(await reach(pbx)).toBe('pbx-one');
    expect(await reach(other)).toBe('refused');

    // The same address with another certificate: refused, and shown beside the pinned one.
    await stopServers();
    await serve('pbx-two', pbx);
    expect(await reach(pbx)).toBe('refused');
    expect(await invoke(host.page, 'certificate_refusal', { url })).toMatchObject({
      value: { fingerprint: fingerprintOf('pbx-two'), pinnedFingerprint: fingerprintOf('pbx-one') },
    });
    expect(await reach(pbx)).toBe('refused');
  });
});
