// The test build of the desktop host (it accepts remote debugging), started for a benchmark on a
// profile of its own, with its page attached.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function freePort() {
  return new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function until(probe, what, timeoutMs = 30_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe().catch(() => undefined);
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(20);
  }
}

/** Starts the host; gives the process, the page and the start time (epoch ms). */
export async function start(binary, home) {
  const port = await freePort();
  const startedAt = performance.timeOrigin + performance.now();
  const child = spawn(binary, [], {
    env: {
      ...process.env,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CACHE_HOME: join(home, 'cache'),
      QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    },
    stdio: 'ignore',
  });
  const browserURL = `http://127.0.0.1:${port}`;
  await until(() => fetch(`${browserURL}/json/version`).then((r) => r.ok), 'remote debugging');
  const browser = await puppeteer.connect({ browserURL, defaultViewport: null });
  const page = await until(
    async () => (await browser.pages()).find((p) => p.url().startsWith('http://talvera.localhost')),
    'the page',
  );
  return { child, browser, page, startedAt };
}

export async function stop({ child, browser }) {
  await browser.disconnect();
  const exited = new Promise((resolve) => child.once('exit', resolve));
  child.kill('SIGTERM');
  await exited;
}
