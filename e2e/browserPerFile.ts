import type { Browser } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { launchBrowser } from './browser';

/**
 * One browser for the calling test file, launched before its first test and closed after its
 * last. Every context still open when a test ends is closed then, so no phone outlives its test.
 * It hands back a getter, since the browser exists only once the tests start. Kept apart from browser.ts, which scripts outside the test runner import too.
 */
export function browserPerFile(): () => Browser {
  let browser: Browser;
  beforeAll(async () => {
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser.close();
  });
  afterEach(async () => {
    await Promise.all(browser.contexts().map((context) => context.close()));
  });
  return () => browser;
}
