// The update checker through the real host: the host fetches the manifest from a loopback HTTPS
// update server whose test CA only the test build trusts, the dialog covers a ringing Call screen,
// and "Update Now" reaches the system's URL handler (here a recording xdg-open on PATH).
import { spawn, type ChildProcess } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  HOST_BINARY,
  ROOT,
  callProviderAction,
  startHost,
  stopHost,
  waitFor,
  type Host,
} from './host';
import settings from '../../../build-settings.json';

/**
 * The update base and extra trusted roots the host binary under test was built with. The roots
 * must be the test CA of testbed/update-server, made in the folder the server keeps its
 * certificates in, so the server started here signs with the CA compiled into the host.
 */
function testBuildSettings(): { base: string; rootsPem: string } {
  const cache = readFileSync(join(resolve(dirname(HOST_BINARY), '..'), 'CMakeCache.txt'), 'utf8');
  const value = (name: string) => new RegExp(`^${name}:[A-Z]+=(.*)$`, 'm').exec(cache)?.[1] ?? '';
  const rootsPem = value('TALVERA_EXTRA_ROOTS_PEM');
  if (basename(rootsPem) !== 'ca.pem' || !existsSync(join(dirname(rootsPem), 'server.pem'))) {
    throw new Error(
      `${HOST_BINARY} does not trust the update server's test CA (TALVERA_EXTRA_ROOTS_PEM is ` +
        `"${rootsPem}"). Build it with -DTALVERA_EXTRA_ROOTS_PEM=DIR/ca.pem, where DIR is the ` +
        '--dir of a run of testbed/update-server/server.mjs, and with ' +
        '-DTALVERA_UPDATE_BASE_OVERRIDE=https://127.0.0.1:PORT on a port of its own.',
    );
  }
  return { base: value('TALVERA_UPDATE_BASE_OVERRIDE') || settings.updateServerBase, rootsPem };
}

/**
 * testbed/update-server with its certificates in the folder of the build's extra roots, so the
 * CA it signs with is the one compiled into the host, serving `manifestFile` (read per request).
 */
async function startUpdateServer(
  base: string,
  rootsPem: string,
  manifestFile: string,
): Promise<ChildProcess> {
  const server = spawn(
    process.execPath,
    [
      join(ROOT, 'testbed/update-server/server.mjs'),
      ...['--dir', dirname(rootsPem), '--port', new URL(base).port || '443'],
      ...['--manifest', manifestFile, '--exit-with-stdin'],
    ],
    { stdio: ['pipe', 'pipe', 'inherit'] },
  );
  const [line] = (await Promise.race([
    once(createInterface({ input: server.stdout! }), 'line'),
    once(server, 'exit').then(() => Promise.reject(new Error('the update server ended'))),
  ])) as [string];
  const started = JSON.parse(line) as { base: string; ca: string };
  expect(started.ca).toBe(rootsPem);
  return server;
}

/** An xdg-open that only writes down each address it is given. */
function recordingOpener(folder: string): { path: string; opened: () => string[] } {
  const record = join(folder, 'opened.txt');
  writeFileSync(join(folder, 'xdg-open'), `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(join(folder, 'xdg-open'), 0o755);
  return {
    path: `${folder}:${process.env.PATH}`,
    opened: () =>
      existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : [],
  };
}

/** Whether the topmost element at the centre of `selector` lies inside the update dialog. */
async function coveredByDialog(host: Host, selector: string): Promise<boolean> {
  return host.page.$eval(selector, (element) => {
    const box = element.getBoundingClientRect();
    const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
    return !!top?.closest('.update-dialog-backdrop');
  });
}

describe('update checker in the desktop host', () => {
  const { base, rootsPem } = testBuildSettings();
  const work = mkdtempSync(join(tmpdir(), 'talvera-update-'));
  const manifestFile = join(work, 'update.json');
  const opener = recordingOpener(work);
  const installer = `${base}/downloads/Talvera-1.6.0-Setup.exe`;
  const linuxPackage = `${base}/downloads/talvera-phone_1.6.0_amd64.deb`;
  // The page's own update site (the build setting), where a download without its entry goes.
  const releasePage = settings.updateServerBase;
  const consoleLines: string[] = [];
  let server: ChildProcess;
  let host: Host;

  const serve = (manifest: object) => writeFileSync(manifestFile, JSON.stringify(manifest));
  const dialog = '[role="alertdialog"]';

  beforeAll(async () => {
    serve({ version: settings.version, notes: 'Same version' });
    server = await startUpdateServer(base, rootsPem, manifestFile);
    host = await startHost({ env: { PATH: opener.path } });
    host.page.on('console', (message) => consoleLines.push(`${message.type()}: ${message.text()}`));
    await host.page.waitForSelector('[aria-label="Call"]');
  });
  afterAll(async () => {
    await stopHost(host);
    server?.kill();
  });

  it('covers a ringing Call screen with the offer the host fetched', async () => {
    await callProviderAction(host, 'simulateIncomingCall');
    await host.page.waitForSelector('::-p-aria(Answer)', { visible: true });
    // Let the slide-in of the Call screen finish before looking at what is on top.
    await new Promise((r) => setTimeout(r, 600));
    expect(await host.page.$(dialog)).toBeNull();

    serve({
      version: 'v1.6.0',
      notes: 'Clearer audio on weak networks.',
      platforms: { 'windows-x86_64': { url: installer }, 'linux-x86_64': { url: linuxPackage } },
    });
    await callProviderAction(host, 'checkForUpdates');
    await host.page.waitForSelector(dialog, { visible: true });

    const text = await host.page.$eval(dialog, (element) => (element as HTMLElement).innerText);
    expect(text).toContain('Update Available');
    expect(text).toContain('Version v1.6.0 is now ready.');
    expect(text).toContain('Clearer audio on weak networks.');
    expect(await coveredByDialog(host, '::-p-aria(Answer)')).toBe(true);
    expect(await coveredByDialog(host, '::-p-aria(Decline)')).toBe(true);
    expect(consoleLines.filter((line) => line.includes('Native fetch failed'))).toEqual([]);
  });

  it('"Update Now" has the host open the Linux download and keeps the dialog', async () => {
    await host.page.click('::-p-aria(Update Now)');
    await waitFor(() => opener.opened().length > 0, 'the URL handler');
    expect(opener.opened()).toEqual([linuxPackage]);
    expect(await host.page.$(dialog)).not.toBeNull();
  });

  it('offers the update site, never the Windows installer, when the manifest has no Linux download', async () => {
    serve({ version: 'v1.6.1', platforms: { 'windows-x86_64': { url: installer } } });
    await callProviderAction(host, 'checkForUpdates');
    await host.page.waitForFunction(
      (selector) => document.querySelector(selector)?.textContent?.includes('v1.6.1'),
      {},
      dialog,
    );
    await host.page.click('::-p-aria(Update Now)');
    await waitFor(() => opener.opened().length > 1, 'the URL handler');
    expect(opener.opened()).toEqual([linuxPackage, releasePage]);
  });

  it('"Later" hides the dialog and leaves the call on screen', async () => {
    await host.page.click('::-p-aria(Later)');
    await host.page.waitForSelector(dialog, { hidden: true });
    expect(await coveredByDialog(host, '::-p-aria(Answer)')).toBe(false);
  });

  it('launches nothing for a hostile manifest address', async () => {
    const hostile = `file://${join(work, 'xdg-open')}`;
    serve({ version: '1.7.0', platforms: { 'linux-x86_64': { url: hostile } } });
    await callProviderAction(host, 'checkForUpdates');
    await host.page.waitForSelector(dialog, { visible: true });
    await host.page.click('::-p-aria(Update Now)');
    // The host refuses the address, and the page does not hand it to a new window either.
    await waitFor(
      () => consoleLines.some((line) => line.startsWith('error: Not opening the download address')),
      'the refusal',
    );
    expect(consoleLines).toContainEqual(
      expect.stringMatching(/^error: Opening the download address through the host's open_url/),
    );
    await new Promise((r) => setTimeout(r, 1000));
    expect(opener.opened()).toEqual([linuxPackage, releasePage]);
  });
});
