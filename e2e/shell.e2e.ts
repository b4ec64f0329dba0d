import type { Browser, BrowserContext } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { APP_URL, launchBrowser } from './browser';

// The stored theme is in force from the first frame: the head script sets the `dark` class before
// the body exists, and the loader's own colours follow it (or the system's dark preference).

let browser: Browser;
const contexts: BrowserContext[] = [];

interface FirstFrame {
  darkClass: boolean;
  pageBackground: string;
}

/** Opens the app and records the page's look at the moment the body is created. */
async function openRecordingFirstFrame(theme: string, colorScheme: 'light' | 'dark') {
  const context = await browser.newContext({ viewport: { width: 400, height: 800 }, colorScheme });
  contexts.push(context);
  await context.addInitScript((stored) => {
    localStorage.setItem('theme', stored);
    new MutationObserver((_, observer) => {
      if (!document.body) return;
      observer.disconnect();
      (window as unknown as { __firstFrame: FirstFrame }).__firstFrame = {
        darkClass: document.documentElement.classList.contains('dark'),
        pageBackground: getComputedStyle(document.documentElement).backgroundColor,
      };
    }).observe(document, { childList: true, subtree: true });
  }, theme);
  const page = await context.newPage();
  await page.goto(APP_URL);
  const firstFrame = await page.evaluate(
    () => (window as unknown as { __firstFrame: FirstFrame }).__firstFrame,
  );
  const loaderBackground = await page
    .locator('.boot-loader')
    .evaluate((loader) => getComputedStyle(loader).backgroundColor);
  await page.locator('.device-frame').waitFor();
  const mounted = await page.evaluate(() => ({
    darkClass: document.documentElement.classList.contains('dark'),
    frameBackground: getComputedStyle(document.querySelector('.device-frame')!).backgroundColor,
  }));
  return { firstFrame, loaderBackground, mounted };
}

beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  for (const context of contexts) await context.close();
  await browser?.close();
});

describe('theme before the first paint', () => {
  it('a dark choice on a light system is dark from the first frame', async () => {
    const { firstFrame, loaderBackground, mounted } = await openRecordingFirstFrame(
      'dark',
      'light',
    );
    expect(firstFrame).toEqual({ darkClass: true, pageBackground: 'rgb(2, 6, 23)' });
    expect(loaderBackground).toBe('rgb(15, 23, 42)');
    expect(mounted).toEqual({ darkClass: true, frameBackground: 'rgb(30, 41, 59)' });
  });

  it('a light choice on a dark system: dark loader, light UI', async () => {
    const { firstFrame, loaderBackground, mounted } = await openRecordingFirstFrame(
      'light',
      'dark',
    );
    expect(firstFrame.darkClass).toBe(false);
    expect(loaderBackground).toBe('rgb(15, 23, 42)');
    expect(mounted).toEqual({ darkClass: false, frameBackground: 'rgb(255, 255, 255)' });
  });

  it('with no choice follows the system', async () => {
    const { firstFrame, mounted } = await openRecordingFirstFrame('system', 'dark');
    expect(firstFrame.darkClass).toBe(true);
    expect(mounted.darkClass).toBe(true);
  });
});

describe('entry script', () => {
  it('keeps the loader for 1.25 s, then reports uncaught failures in an alert', async () => {
    const context = await browser.newContext({ viewport: { width: 400, height: 800 } });
    contexts.push(context);
    const page = await context.newPage();
    const alerts: string[] = [];
    page.on('dialog', (dialog) => {
      alerts.push(dialog.message());
      void dialog.dismiss();
    });
    await page.addInitScript(() => {
      new MutationObserver((_, observer) => {
        if (!document.querySelector('.device-frame')) return;
        observer.disconnect();
        (window as unknown as { __mountedAt: number }).__mountedAt = performance.now();
      }).observe(document, { childList: true, subtree: true });
    });
    await page.goto(APP_URL);
    await page.locator('.device-frame').waitFor();
    const { scriptStart, mountedAt } = await page.evaluate(() => ({
      // A module script runs no earlier than its download ends.
      scriptStart: (performance.getEntriesByType('resource') as PerformanceResourceTiming[]).find(
        (entry) => entry.name.endsWith('.js'),
      )!.responseEnd,
      mountedAt: (window as unknown as { __mountedAt: number }).__mountedAt,
    }));
    expect(mountedAt - scriptStart).toBeGreaterThanOrEqual(1250);

    await page.evaluate(() => {
      setTimeout(() => {
        throw new Error('boom');
      });
      void Promise.reject(new Error('refused'));
    });
    await expect.poll(() => alerts.length).toBe(2);
    expect(alerts.sort()).toEqual([
      expect.stringMatching(
        /^CRASH ERROR: Uncaught Error: boom\nSource: .*\nLine: \d+:\d+\nStack: Error: boom/,
      ),
      expect.stringMatching(/^UNHANDLED REJECTION: refused\nStack: Error: refused/),
    ]);
  });
});

describe('page frame', () => {
  it('is a 400 × 820 framed phone on a wide window and fills a narrow one', async () => {
    const context = await browser.newContext({ viewport: { width: 1280, height: 900 } });
    contexts.push(context);
    const page = await context.newPage();
    await page.goto(APP_URL);
    const frame = page.locator('.device-frame');
    await frame.waitFor();
    await page.waitForTimeout(400);
    const wide = await frame.evaluate((el) => {
      const style = getComputedStyle(el);
      const box = el.getBoundingClientRect();
      return {
        width: box.width,
        height: box.height,
        border: style.borderTopWidth,
        radius: style.borderTopLeftRadius,
      };
    });
    expect(wide).toEqual({ width: 400, height: 820, border: '10px', radius: '40px' });

    await page.setViewportSize({ width: 400, height: 700 });
    await page.waitForTimeout(400);
    const narrow = await frame.evaluate((el) => ({
      width: el.getBoundingClientRect().width,
      height: el.getBoundingClientRect().height,
      border: getComputedStyle(el).borderTopWidth,
    }));
    expect(narrow).toEqual({ width: 400, height: 800, border: '1px' });
  });
});
