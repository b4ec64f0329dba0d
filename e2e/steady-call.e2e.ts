// An answered call that goes on unchanged draws nothing but its timer: no animation runs or
// starts, and the page changes only the timer's text, with the notes sheet shut or open. Every
// step drawn needlessly costs CPU on a desktop without a GPU.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Browser, CDPSession } from 'playwright-core';
import { launchBrowser } from './browser';
import { act, closePhone, openRegisteredPhone, waitForCallState, type Phone } from './callPhones';

let browser: Browser;
let alice: Phone; // 2001, who calls
let bob: Phone; // 2002, who answers

beforeAll(async () => {
  browser = await launchBrowser();
  [alice, bob] = await Promise.all([
    openRegisteredPhone(browser, '2001'),
    openRegisteredPhone(browser, '2002'),
  ]);
  await act(alice, 'makeCall', '2002');
  await waitForCallState(bob, 'Incoming');
  await act(bob, 'answerCall');
  await Promise.all([waitForCallState(alice, 'Active'), waitForCallState(bob, 'Active')]);
}, 90_000);

afterAll(async () => {
  await act(alice, 'hangupCall').catch(() => undefined);
  await Promise.all([alice, bob].filter(Boolean).map(closePhone));
  await browser?.close();
});

const WATCH_MS = 3500;

interface Watched {
  running: string[];
  /** The elements whose content or attributes changed, by class, once each. */
  changed: string[];
  timerChanges: number;
  animationsStarted: string[];
}

/** What moves on the page over `WATCH_MS`, once what was already moving had its time to settle. */
async function watch(phone: Phone): Promise<Watched> {
  const cdp: CDPSession = await phone.page.context().newCDPSession(phone.page);
  await phone.page.waitForTimeout(1000);
  const animationsStarted: string[] = [];
  cdp.on('Animation.animationStarted', ({ animation }) =>
    animationsStarted.push(`${animation.type} ${animation.name}`),
  );
  await cdp.send('Animation.enable');
  const page = await phone.page.evaluate(async (ms) => {
    const describe = (node: Node | null) => {
      const element = node instanceof Element ? node : node?.parentElement;
      return element ? `${element.tagName.toLowerCase()}.${element.className}` : '?';
    };
    const changed = new Set<string>();
    let timerChanges = 0;
    const observer = new MutationObserver((records) => {
      for (const record of records) {
        const element =
          record.target instanceof Element ? record.target : record.target.parentElement;
        if (element?.closest('[data-testid="call-timer"]')) timerChanges++;
        else changed.add(describe(record.target));
      }
    });
    observer.observe(document, {
      subtree: true,
      childList: true,
      characterData: true,
      attributes: true,
    });
    await new Promise((r) => setTimeout(r, ms));
    observer.disconnect();
    const running = document
      .getAnimations()
      .filter((animation) => animation.playState === 'running')
      .map((animation) => {
        const name =
          (animation as CSSAnimation).animationName ??
          (animation as CSSTransition).transitionProperty ??
          'script';
        const target = (animation.effect as KeyframeEffect | null)?.target ?? null;
        return `${name} on ${describe(target)}`;
      });
    return { running, changed: [...changed], timerChanges };
  }, WATCH_MS);
  await cdp.send('Animation.disable');
  await cdp.detach();
  return { ...page, animationsStarted };
}

describe('a steady call', () => {
  it.each([
    ['the caller', () => alice],
    ['the callee', () => bob],
  ])('draws nothing but the timer for %s', async (_, phone) => {
    const seen = await watch(phone());
    expect(seen).toMatchObject({ running: [], changed: [], animationsStarted: [] });
    // The watch is live: the timer went on meanwhile.
    expect(seen.timerChanges).toBeGreaterThanOrEqual(2);
  });

  it('draws nothing but the timer with the notes sheet open', async () => {
    await bob.page.getByRole('button', { name: 'Notes' }).click();
    await bob.page.getByRole('dialog', { name: 'Call Notes' }).waitFor();
    const seen = await watch(bob);
    expect(seen).toMatchObject({ running: [], changed: [], animationsStarted: [] });
    expect(seen.timerChanges).toBeGreaterThanOrEqual(2);
  });
});
