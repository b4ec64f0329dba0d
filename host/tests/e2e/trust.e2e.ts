// Certificates, secrets and logs with the real host, the local PBX and an HTTPS provisioning server
// with a self-signed certificate: nothing unknown is trusted without the user's choice, a changed
// certificate is shown plainly, the password is never kept in the clear, and the logs hold no
// digest credentials.
import { execFileSync } from 'node:child_process';
import { X509Certificate } from 'node:crypto';
import { copyFileSync, mkdirSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:https';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ROOT, quitFromTray, startHost, stopHost, tempHome, waitFor, type Host } from './host';
import accounts from '../../../testbed/pbx/accounts.json';

const PBX_PORT = 8089;
const state = tempHome();
const pbxEnv = { ...process.env, TALVERA_TESTBED_STATE: state };
const pbxCertificate = () =>
  new X509Certificate(readFileSync(join(state, 'pbx/cert.pem'))).fingerprint256;
const startPbx = () => execFileSync(join(ROOT, 'testbed/pbx/start'), { env: pbxEnv });
const stopPbx = () => execFileSync(join(ROOT, 'testbed/pbx/stop'), { env: pbxEnv });
/** The PBX's certificate is made anew at its next start. */
const forgetPbxCertificate = () => rmSync(join(state, 'pbx'), { recursive: true, force: true });
/** The PBX's certificate and key as they are now, to be brought back later. */
function keepPbxCertificate(): () => void {
  const kept = tempHome();
  for (const name of ['cert.pem', 'key.pem'])
    copyFileSync(join(state, 'pbx', name), join(kept, name));
  return () => {
    forgetPbxCertificate();
    mkdirSync(join(state, 'pbx'));
    for (const name of ['cert.pem', 'key.pem'])
      copyFileSync(join(kept, name), join(state, 'pbx', name));
  };
}

/** The host with fake capture devices (calls need a microphone), its console recorded. */
async function startPhone(home: string, env: Record<string, string> = {}) {
  const host = await startHost({
    home,
    env: { QTWEBENGINE_CHROMIUM_FLAGS: '--use-fake-device-for-media-stream', ...env },
  });
  const consoleLines: string[] = [];
  host.page.on('console', (message) => consoleLines.push(message.text()));
  await host.page.waitForSelector('[aria-label="Call"]');
  return { host, consoleLines };
}

const pinsOf = (home: string) =>
  JSON.parse(readFileSync(join(home, 'data/com.talvera.phone/pbx-certificates.json'), 'utf8'));
const hex = (fingerprint: string) => fingerprint.replaceAll(':', '').toLowerCase();

async function openTab(host: Host, name: string) {
  await press(host, name, '.tab-bar');
}

/** The Settings screen's registration status: Connected, Connecting, Failed or Disconnected. */
async function registrationStatus(host: Host): Promise<string> {
  return host.page.$eval('.status-card .status-value', (element) => element.textContent!.trim());
}

async function waitForStatus(host: Host, status: string, timeoutMs = 30_000) {
  await waitFor(async () => (await registrationStatus(host)) === status, status, timeoutMs);
}

const DIALOG = '[role="alertdialog"]';

/** The certificate question's text, once it is shown. */
async function certificateQuestion(host: Host): Promise<string> {
  await host.page.waitForSelector(`${DIALOG} ::-p-text(Certificate)`, { timeout: 30_000 });
  return host.page.$eval(DIALOG, (element) => (element as HTMLElement).innerText);
}

/** Presses a button by its exact name ("Trust" is part of "Don't Trust"). */
async function press(host: Host, name: string, within = '') {
  await host.page.locator(`${within} ::-p-aria([name="${name}"][role="button"])`).click();
}

async function answer(host: Host, choice: string) {
  await press(host, choice, DIALOG);
  await host.page.waitForSelector(DIALOG, { hidden: true });
}

/** The selector of the input that the label with this text names. */
async function inputLabelled(host: Host, label: string): Promise<string> {
  const id = await host.page.waitForFunction(
    (text) =>
      [...document.querySelectorAll('label')].find((l) => l.textContent?.trim() === text)?.htmlFor,
    {},
    label,
  );
  return `#${await host.page.evaluate((value) => CSS.escape(value as string), await id.jsonValue())}`;
}

async function fill(host: Host, label: string, value: string) {
  await host.page.locator(await inputLabelled(host, label)).fill(value);
}

/** Every file under a folder, recursively. */
function files(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory()
      ? files(join(dir, entry.name))
      : entry.isFile()
        ? [join(dir, entry.name)]
        : [],
  );
}

/** A provisioning server over HTTPS with a self-signed certificate, as a LAN PBX might run. */
async function provisioningServer(): Promise<{
  server: Server;
  base: string;
  fingerprint: string;
}> {
  const folder = tempHome();
  execFileSync(
    'openssl',
    [
      ...['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'],
      ...['-keyout', join(folder, 'key.pem'), '-out', join(folder, 'cert.pem'), '-days', '2'],
      ...['-subj', '/CN=provisioning', '-addext', 'subjectAltName=IP:127.0.0.1'],
    ],
    { stdio: 'ignore' },
  );
  const cert = readFileSync(join(folder, 'cert.pem'));
  const server = createServer({ key: readFileSync(join(folder, 'key.pem')), cert }, (req, res) => {
    const cors = {
      'access-control-allow-origin': '*',
      'access-control-allow-headers': 'content-type',
    };
    if (req.method === 'OPTIONS') return res.writeHead(204, cors).end();
    const extension = '2003';
    res.writeHead(200, { ...cors, 'content-type': 'application/json' });
    res.end(
      JSON.stringify({
        username: Number(extension), // a numeric user name is taken as its text
        domain: accounts.domain,
        password: accounts.extensions[extension],
        websocketUrl: accounts.websocketUrl,
      }),
    );
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const port = (server.address() as { port: number }).port;
  return {
    server,
    base: `https://127.0.0.1:${port}/api`,
    fingerprint: new X509Certificate(cert).fingerprint256,
  };
}

describe('certificates of the PBX and the provisioning server', () => {
  const home = tempHome();
  let host: Host;
  let consoleLines: string[];
  let provisioning: Awaited<ReturnType<typeof provisioningServer>>;

  beforeAll(async () => {
    startPbx();
    provisioning = await provisioningServer();
    ({ host, consoleLines } = await startPhone(home));
  });
  afterAll(async () => {
    await stopHost(host);
    provisioning?.server.close();
    stopPbx();
  });

  it('activates against a self-signed provisioning server and PBX after the first-use choices', async () => {
    await openTab(host, 'Settings');
    await fill(host, 'Activation API Server', provisioning.base);
    await fill(host, '6-Digit Activation Code', '482913');
    await press(host, 'Activate Device');

    const first = await certificateQuestion(host);
    expect(first).toContain('Untrusted Certificate');
    expect(first).toContain(new URL(provisioning.base).host);
    expect(first).toContain(provisioning.fingerprint);
    await answer(host, 'Trust');

    const second = await certificateQuestion(host);
    expect(second).toContain('Untrusted Certificate');
    expect(second).toContain(`127.0.0.1:${PBX_PORT}`);
    expect(second).toContain(pbxCertificate());
    await answer(host, 'Trust');

    await waitForStatus(host, 'Connected');
    expect(await host.page.$eval('.connection-extension', (e) => e.textContent)).toBe(
      'Extension 2003',
    );
    expect(pinsOf(home)[`127.0.0.1:${PBX_PORT}`]).toBe(hex(pbxCertificate()));
  });

  it('re-registers by itself after the PBX restarts, with the certificate it kept', async () => {
    const before = pbxCertificate();
    stopPbx();
    await waitForStatus(host, 'Failed');
    startPbx();
    expect(pbxCertificate()).toBe(before);
    await waitForStatus(host, 'Connected');
    expect(await host.page.$(DIALOG)).toBeNull();
  });

  let bringBackFirstCertificate = () => {};

  it('shows a replaced certificate with both fingerprints; refusing keeps it refused', async () => {
    const old = pbxCertificate();
    bringBackFirstCertificate = keepPbxCertificate();
    stopPbx();
    forgetPbxCertificate();
    startPbx();
    const renewed = pbxCertificate();
    expect(renewed).not.toBe(old);

    const question = await certificateQuestion(host);
    expect(question).toContain('Certificate Changed');
    expect(question).toContain(`127.0.0.1:${PBX_PORT}`);
    expect(question).toContain(old);
    expect(question).toContain(renewed);
    await answer(host, "Don't Trust");

    // No automatic attempt asks again or gets through.
    await new Promise((r) => setTimeout(r, 8000));
    expect(await host.page.$(DIALOG)).toBeNull();
    expect(await registrationStatus(host)).toBe('Failed');
    expect(pinsOf(home)[`127.0.0.1:${PBX_PORT}`]).toBe(hex(old));
  });

  it('"Connect" asks again, and trusting the new certificate registers', async () => {
    const renewed = pbxCertificate();
    // The card's one button ("Connect" while the registration has failed; shown in capitals).
    await host.page.locator('.connection-card button').click();
    const question = await certificateQuestion(host);
    expect(question).toContain('Certificate Changed');
    await answer(host, 'Trust New');
    await waitForStatus(host, 'Connected');
    expect(pinsOf(home)[`127.0.0.1:${PBX_PORT}`]).toBe(hex(renewed));
  });

  it('asks again about the certificate it replaced, without a restart', async () => {
    const renewed = pbxCertificate();
    const bringBackRenewed = keepPbxCertificate();
    stopPbx();
    bringBackFirstCertificate();
    startPbx();
    const first = pbxCertificate();
    expect(first).not.toBe(renewed);

    // The web engine accepted this certificate earlier in the run; it is refused all the same.
    const question = await certificateQuestion(host);
    expect(question).toContain('Certificate Changed');
    expect(question).toContain(first);
    expect(question).toContain(renewed);
    await answer(host, "Don't Trust");
    await new Promise((r) => setTimeout(r, 5000));
    expect(await registrationStatus(host)).toBe('Failed');
    expect(pinsOf(home)[`127.0.0.1:${PBX_PORT}`]).toBe(hex(renewed));
    expect(host.stderr()).toContain(
      `blocked a connection to 127.0.0.1:${PBX_PORT}: it presents a certificate that is no longer trusted`,
    );

    // The trusted one gets through the same check: "Connect" registers without a question.
    stopPbx();
    bringBackRenewed();
    startPbx();
    await host.page.locator('.connection-card button').click();
    await waitForStatus(host, 'Connected');
    expect(await host.page.$(DIALOG)).toBeNull();
  });

  it('keeps digest credentials out of the console and the page console out of stderr', async () => {
    await openTab(host, 'Keypad');
    await host.page.locator('[aria-label="Phone number"]').fill('2009');
    await host.page.locator('[aria-label="Call"]').click();
    const sent = (request: RegExp) => consoleLines.some((line) => request.test(line));
    await waitFor(() => sent(/^INVITE sip:2009@/m), 'the INVITE in the trace');
    await waitFor(() => sent(/Call state change: Terminated/), 'the end of the call');
    const credentialLines = consoleLines
      .flatMap((line) => line.split(/\r?\n/))
      .filter((line) => /^(proxy-)?authorization:/i.test(line));
    expect(credentialLines.length).toBeGreaterThan(0); // the REGISTER's, at least
    for (const line of credentialLines) {
      expect(line).toMatch(/response="\*\*\*"/);
      expect(line).not.toMatch(/(response|nonce|cnonce)="(?!\*\*\*")/);
    }
    expect(consoleLines.join('\n')).not.toMatch(/response="?[0-9a-f]{32}/);
    expect(host.stderr()).not.toMatch(/SIP Context|REGISTER sip:|Authorization/);
  });
});

describe('a desktop without a Secret Service', () => {
  const home = tempHome();
  const noSecretService = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };
  const password = accounts.extensions['2005'];
  const seen: string[] = [];
  let host: Host | undefined;

  beforeAll(() => startPbx());
  afterAll(async () => {
    await stopHost(host);
    stopPbx();
  });

  it('says so when the password is saved, and asks for it at the next start', async () => {
    let consoleLines: string[];
    ({ host, consoleLines } = await startPhone(home, noSecretService));
    await openTab(host, 'Settings');
    await press(host, 'Configure Connection Settings Manually');
    await fill(host, 'Ext / Username', '2005');
    await fill(host, 'Domain / Server URL', accounts.domain);
    await fill(host, 'Password / Secret', password);
    await fill(host, 'WebSocket URL (WSS)', accounts.websocketUrl);
    await press(host, 'Save & Connect');
    await host.page.waitForSelector('[role="alert"] ::-p-text(could not be kept)');
    await answer(host, 'Trust'); // a fresh profile meets the PBX's certificate for the first time
    await waitForStatus(host, 'Connected');
    seen.push(...consoleLines);
    expect(await quitFromTray(host)).toBe(0);
    seen.push(host.stderr());

    ({ host, consoleLines } = await startPhone(home, noSecretService));
    const focused = await host.page.waitForFunction(
      () => {
        const input = document.activeElement as HTMLInputElement | null;
        return input?.type === 'password' ? (input.closest('form')?.innerText ?? '') : false;
      },
      { timeout: 20_000 },
    );
    expect(await focused.jsonValue()).toBeTruthy();
    const username = await inputLabelled(host, 'Ext / Username');
    expect(await host.page.$eval(username, (e) => (e as HTMLInputElement).value)).toBe('2005');
    await host.page.waitForSelector('::-p-text(Enter the password of extension 2005 again)');
    expect(await registrationStatus(host)).not.toBe('Connected');
    // Nothing went to the PBX with an empty password.
    expect(consoleLines.filter((line) => line.includes('REGISTER sip:'))).toEqual([]);

    await fill(host, 'Password / Secret', password);
    await press(host, 'Save & Connect');
    await waitForStatus(host, 'Connected');
    seen.push(...consoleLines);
    await stopHost(host);
    seen.push(host.stderr());

    const leaks = files(home).filter((file) => readFileSync(file).includes(password));
    expect(leaks).toEqual([]);
    expect(seen.filter((text) => text.includes(password))).toEqual([]);
  });
});
