// The main window and what it shows: size, title, the embedded UI served from the app's origin,
// and input that must not change the page (zoom keys and wheel, resizing).
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  APP_ORIGIN,
  contentOrigin,
  TITLE,
  UI_DIST,
  geometry,
  mainWindow,
  startHost,
  stopHost,
  x,
  type Host,
} from './host';

function filesOf(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesOf(join(folder, entry.name)) : [join(folder, entry.name)],
  );
}

const CONTENT_TYPES: Record<string, string> = {
  html: 'text/html',
  js: 'text/javascript',
  css: 'text/css',
  svg: 'image/svg+xml',
  png: 'image/png',
  mp3: 'audio/mpeg',
  woff2: 'font/woff2',
  woff: 'font/woff',
};

describe('main window', () => {
  let host: Host;
  let windowId: string;

  beforeAll(async () => {
    host = await startHost();
    windowId = await mainWindow(host.pid);
  });
  afterAll(() => stopHost(host));

  it('is a 400 × 800 window titled "Talvera Phone" that cannot be resized', async () => {
    expect(await x('xdotool', 'getwindowname', windowId)).toBe(TITLE);
    expect(await geometry(windowId)).toMatchObject({ width: 400, height: 800 });
    const hints = await x('xprop', '-id', windowId, 'WM_NORMAL_HINTS');
    expect(hints).toMatch(/minimum size: 400 by 800/);
    expect(hints).toMatch(/maximum size: 400 by 800/);

    await x('xdotool', 'windowsize', windowId, '640', '900').catch(() => undefined);
    await new Promise((r) => setTimeout(r, 300));
    expect(await geometry(windowId)).toMatchObject({ width: 400, height: 800 });
    expect(await host.page.evaluate(() => [innerWidth, innerHeight])).toEqual([400, 800]);
  });

  it('shows the entry page of the embedded UI at the app origin, rendered by its scripts', async () => {
    expect(host.page.url()).toBe(`${APP_ORIGIN}/`);
    const html = await host.page.evaluate(() => fetch('/').then((r) => r.text()));
    expect(html).toBe(readFileSync(join(UI_DIST, 'index.html'), 'utf8'));
    // The module scripts ran (React rendered into the root) and the stylesheet applied.
    await host.page.waitForFunction(() => document.getElementById('root')!.childElementCount > 0);
    expect(
      await host.page.evaluate(() =>
        [...document.styleSheets].some((sheet) => sheet.href?.includes('/assets/')),
      ),
    ).toBe(true);
  });

  it("draws the theme's tints in the embedded engine", async () => {
    await host.page.waitForSelector('.tab-button-active .tab-icon-pill');
    const { border, primary } = await host.page.evaluate(() => ({
      border: getComputedStyle(document.querySelector('.tab-button-active .tab-icon-pill')!)
        .borderTopColor,
      primary: getComputedStyle(document.documentElement).getPropertyValue('--android-primary-rgb'),
    }));
    // The active tab's outline: the primary colour at 35 %, which an engine dropping the rule's
    // colour would draw solid.
    expect(border).toBe(`rgba(${primary.trim().split(/\s+/).join(', ')}, 0.35)`);
  });

  it('serves every file of the UI build unchanged with its content type', async () => {
    const files = filesOf(UI_DIST).map((file) => ({
      path: '/' + relative(UI_DIST, file),
      sha256: createHash('sha256').update(readFileSync(file)).digest('hex'),
    }));
    const served = await host.page.evaluate(
      async (paths: string[]) => {
        const hex = (buffer: ArrayBuffer) =>
          [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
        return Promise.all(
          paths.map(async (path) => {
            const response = await fetch(path);
            const digest = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
            return {
              path,
              status: response.status,
              type: response.headers.get('content-type'),
              sha256: hex(digest),
            };
          }),
        );
      },
      files.map((f) => f.path),
    );
    for (const [i, file] of files.entries()) {
      const extension = file.path.split('.').pop()!;
      expect(served[i]).toEqual({
        path: file.path,
        status: 200,
        type: CONTENT_TYPES[extension] ?? expect.any(String),
        sha256: file.sha256,
      });
    }
  });

  it('answers unknown paths with the entry page', async () => {
    const answer = await host.page.evaluate(() =>
      fetch('/contacts/42').then(async (r) => [r.headers.get('content-type'), await r.text()]),
    );
    expect(answer).toEqual(['text/html', readFileSync(join(UI_DIST, 'index.html'), 'utf8')]);
  });

  it('loads the media the UI uses: the ringtone, images and fonts', async () => {
    const media = await host.page.evaluate(async () => {
      const audio = new Audio('/ringtone.mp3');
      await new Promise((done, fail) => {
        audio.onloadedmetadata = done;
        audio.onerror = () => fail(new Error('ringtone did not load'));
      });
      const image = async (src: string) => {
        const img = new Image();
        img.src = src;
        await img.decode();
        return img.naturalWidth;
      };
      // Every face the stylesheet declares, loaded from the origin.
      const faces = [...document.fonts];
      await Promise.all(faces.map((face) => face.load()));
      const fonts = faces.filter((face) => face.status === 'loaded').length;
      return {
        ringtone: audio.duration,
        favicon: await image('/favicon.png'),
        icon: await image('/icon.png'),
        svg: await image('/favicon.svg'),
        fonts,
      };
    });
    expect(media.ringtone).toBeGreaterThan(3.3);
    expect(media.ringtone).toBeLessThan(3.7);
    expect(media).toMatchObject({ favicon: 32, icon: 512, svg: 512 });
    expect(media.fonts).toBeGreaterThan(0);
    expect(media.fonts).toBe(await host.page.evaluate(() => document.fonts.size));
  });

  it('keeps the zoom at 100 % on Ctrl + plus and Ctrl + wheel', async () => {
    await x('xdotool', 'windowactivate', '--sync', windowId).catch(() => undefined);
    const { x: left, y: top } = await geometry(windowId);
    await x('xdotool', 'mousemove', String(left + 200), String(top + 400));
    await x('xdotool', 'key', 'ctrl+plus', 'ctrl+plus', 'ctrl+equal');
    await x('xdotool', 'keydown', 'ctrl', 'click', '--repeat', '3', '4', 'keyup', 'ctrl');
    await new Promise((r) => setTimeout(r, 500));
    expect(await host.page.evaluate(() => [devicePixelRatio, innerWidth])).toEqual([1, 400]);
  });

  it('offers an editing menu in text fields and no page menu elsewhere', async () => {
    await host.page.evaluate(() => {
      const field = document.createElement('input');
      field.id = 'menu-probe';
      field.style.cssText =
        'position:fixed;top:100px;left:10px;width:200px;height:60px;z-index:99999';
      const blank = document.createElement('div');
      blank.id = 'blank-probe';
      blank.style.cssText =
        'position:fixed;top:300px;left:10px;width:200px;height:100px;z-index:99999;background:#fff';
      document.body.append(field, blank);
    });
    const { x: left, y: top } = await contentOrigin(windowId);
    // Every window of the app, menus included, has the class talvera-phone.
    const popups = async () =>
      (
        await x('xdotool', 'search', '--onlyvisible', '--classname', '^talvera-phone$').catch(
          () => '',
        )
      )
        .split('\n')
        .filter(Boolean);
    const shownBefore = (await popups()).length;
    const rightClick = async (dx: number, dy: number) => {
      await x('xdotool', 'mousemove', String(left + dx), String(top + dy));
      await x('xdotool', 'click', '3');
      await new Promise((r) => setTimeout(r, 700));
    };

    await rightClick(100, 350);
    expect((await popups()).length).toBe(shownBefore);

    await rightClick(100, 130);
    expect((await popups()).length).toBe(shownBefore + 1);
    await x('xdotool', 'key', 'Escape');
    await host.page.evaluate(() => {
      document.getElementById('menu-probe')!.remove();
      document.getElementById('blank-probe')!.remove();
    });
  });
});
