// Settings on the local PBX and provisioning server: provisioning by typed code and by QR code,
// a manual account with the wrong password, and Disconnect / Connect, all through the screen.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Locator, Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { openPhone } from './browser';
import { browserPerFile } from './browserPerFile';
import { pbxAccount } from './pbx';

const PROVISIONING_API = 'http://127.0.0.1:8090/api';
const codes = JSON.parse(
  readFileSync(new URL('../testbed/provisioning/codes.json', import.meta.url), 'utf8'),
) as { good: { code: string; extension: string } };

const browser = browserPerFile();
const qrDir = mkdtempSync(join(tmpdir(), 'talvera-qr-'));

let consoleLines: string[] = [];

async function openSettings(): Promise<Locator> {
  const phone = await openPhone(browser());
  consoleLines = [];
  phone.page.on('console', (message) => consoleLines.push(message.text()));
  await phone.page.locator('.tab-bar').getByRole('button', { name: 'Settings' }).click();
  return phone.page.getByRole('region', { name: 'Settings' });
}

const page = (settings: Locator): Page => settings.page();

/** The value of the Registration Status card, as written (the card shows it in capitals). */
async function expectStatus(settings: Locator, text: string) {
  await expect
    .poll(() => settings.getByRole('status').textContent(), { timeout: 15_000 })
    .toBe(text);
}

/** Leaves the PBX tidy for the tests after this one. */
async function disconnect(settings: Locator) {
  await settings.getByRole('button', { name: 'Disconnect' }).click();
  await expectStatus(settings, 'Disconnected');
}

/** A PNG of a QR code holding `text`, made with qrencode. */
function qrImage(name: string, text: string): string {
  const file = join(qrDir, `${name}.png`);
  execFileSync('qrencode', ['-o', file, '-s', '8', '-m', '4', text]);
  return file;
}

/** Hands an image to the scanner component's own "Scan an Image File" control. */
async function scanImage(settings: Locator, file: string) {
  await page(settings).locator('#html5-qrcode-private-filescan-input').setInputFiles(file);
}

describe('Settings against the local PBX and provisioning server', () => {
  it('provisions with a typed code, connects, disconnects and connects again', async () => {
    const settings = await openSettings();
    await settings.getByLabel('Activation API Server').fill(PROVISIONING_API);
    await settings.getByLabel('6-Digit Activation Code').fill(codes.good.code);
    await settings.getByRole('button', { name: 'Activate Device' }).click();

    await expectStatus(settings, 'Connected');
    await expect
      .poll(() => settings.getByText(`Extension ${codes.good.extension}`).count())
      .toBe(1);
    expect(await settings.getByText('Device Provisioning').count()).toBe(1);

    await settings.getByRole('button', { name: 'Disconnect' }).click();
    await expectStatus(settings, 'Disconnected');
    await settings.getByRole('button', { name: 'Connect', exact: true }).click();
    await expectStatus(settings, 'Connected');
    await disconnect(settings);
  });

  it('provisions from a scanned QR code after ignoring a bare code', async () => {
    const settings = await openSettings();
    await settings.getByRole('button', { name: 'Scan Portal QR Code' }).click();
    const scanner = page(settings).getByRole('dialog', { name: 'Scan Activation QR' });
    await scanner.getByText('Scan an Image File').click();

    // A bare code is not a payload: it is read, logged without its text, and scanning goes on.
    await scanImage(settings, qrImage('bare-code', 'K7P2Q9'));
    await expect.poll(() => consoleLines).toContain('Failed to parse QR code content: SyntaxError');
    expect(consoleLines.join('\n')).not.toContain('K7P2Q9');
    expect(await scanner.count()).toBe(1);

    const payload = JSON.stringify({ code: codes.good.code, api: PROVISIONING_API });
    await scanImage(settings, qrImage('good', payload));
    await expect.poll(() => scanner.count(), { timeout: 10_000 }).toBe(0);
    await expectStatus(settings, 'Connected');
    expect(await settings.getByText(`Extension ${codes.good.extension}`).count()).toBe(1);
    await disconnect(settings);
  });

  it('shows "Failed" for a manual account with the wrong password and returns to the overview', async () => {
    const settings = await openSettings();
    const account = pbxAccount('2002');
    await settings.getByRole('button', { name: 'Configure Connection Settings Manually' }).click();
    await settings.getByLabel('Ext / Username').fill(account.username);
    await settings.getByLabel('Domain / Server URL').fill(account.domain);
    await settings.getByLabel('Password / Secret').fill('not-the-password');
    await settings.getByLabel('WebSocket URL (WSS)').fill(account.websocketUrl);
    await settings.getByRole('button', { name: 'Save & Connect' }).click();

    await expectStatus(settings, 'Failed');
    expect(await settings.getByLabel('Ext / Username').count()).toBe(0);
    expect(await settings.getByText('Device Provisioning').count()).toBe(1);
    expect(await settings.getByRole('button', { name: 'Connect', exact: true }).isEnabled()).toBe(
      true,
    );
  });
});

describe('the QR scanner in the browser', () => {
  it('releases the camera when it is closed', async () => {
    const settings = await openSettings();
    const tab = page(settings);
    await tab.context().grantPermissions(['microphone', 'camera']);
    // Keep every stream the page is handed, to see whether its tracks were stopped.
    await tab.evaluate(() => {
      const media = navigator.mediaDevices;
      const getUserMedia = media.getUserMedia.bind(media);
      const streams: MediaStream[] = [];
      Object.assign(window, { __streams: streams });
      media.getUserMedia = async (constraints) => {
        const stream = await getUserMedia(constraints);
        streams.push(stream);
        return stream;
      };
    });
    const liveVideoTracks = () =>
      tab.evaluate(
        () =>
          (window as unknown as { __streams: MediaStream[] }).__streams
            .flatMap((stream) => stream.getVideoTracks())
            .filter((track) => track.readyState === 'live').length,
      );

    await settings.getByRole('button', { name: 'Scan Portal QR Code' }).click();
    const scanner = tab.getByRole('dialog', { name: 'Scan Activation QR' });
    await scanner.getByRole('button', { name: 'Request Camera Permissions' }).click();
    const start = scanner.getByRole('button', { name: 'Start Scanning' });
    if (await start.isVisible().catch(() => false)) await start.click();
    await expect.poll(liveVideoTracks, { timeout: 10_000 }).toBeGreaterThan(0);
    await tab.locator('#qr-reader video').waitFor();

    await scanner.getByRole('button', { name: 'Close' }).click();
    expect(await scanner.count()).toBe(0);
    await expect.poll(liveVideoTracks, { timeout: 5_000 }).toBe(0);
  });
});
