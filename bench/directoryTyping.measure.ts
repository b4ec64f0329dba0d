// Typing a 12-character name into the Contacts search, with a company directory of 10,000 people
// behind a stand-in host that answers at once: the queries the page sends while the name is typed
// (fast and at an ordinary pace), and the time from the last key to the first directory result on
// screen (the typing pause the page waits for is part of it). The host's own LDAP time comes on
// top. Each time is the median of its runs. Run with bench/scale.
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { DirectoryPerson } from '../ui/engine/directoryAnswers';
import { APP_URL, launchBrowser } from '../e2e/browser';
import { DIRECTORY_SETTINGS, addDirectoryHost } from '../e2e/directoryHost';
import { median } from './stats';

const PEOPLE = 10_000;
const RUNS = 5;
const NAME = 'Maria Lindqv';
const FIRST = ['Maria', 'Anders', 'Sofia', 'Erik', 'Karin', 'Johan', 'Elin', 'Lars'];
const LAST = ['Lindqvist', 'Berg', 'Okafor', 'Marsh', 'Nilsson', 'Haddad', 'Kowalski'];

declare global {
  interface Window {
    __lastKeyAt?: number;
    __longestKeyGap: number;
    __resultsAt?: number;
  }
}

/** A deterministic company: names from two short lists and a number, four-digit extensions. */
function company(): DirectoryPerson[] {
  return Array.from({ length: PEOPLE }, (_, i) => ({
    name: `${FIRST[i % FIRST.length]} ${LAST[(i >> 3) % LAST.length]} ${i}`,
    numbers: [{ number: String(20_000 + i), kind: 'work' as const }],
    department: `Department ${i % 40}`,
  }));
}

/**
 * Marks every key typed, the longest gap between two keys, and the first frame that shows the
 * answer to the whole name: its query goes out only after the last key, and once it went, the
 * section's first frame no longer busy shows its answer.
 */
function installProbes(name: string) {
  window.__longestKeyGap = 0;
  window.addEventListener('keydown', (event) => {
    if (window.__lastKeyAt !== undefined) {
      window.__longestKeyGap = Math.max(
        window.__longestKeyGap,
        event.timeStamp - window.__lastKeyAt,
      );
    }
    window.__lastKeyAt = event.timeStamp;
  });
  new MutationObserver(() => {
    if (window.__resultsAt !== undefined) return;
    const searches = window.__hostSent.filter((sent) => sent.cmd === 'search_directory');
    if (searches.at(-1)?.args.query !== name) return;
    const section = document.querySelector('.directory-section');
    if (
      section?.getAttribute('aria-busy') !== 'false' ||
      !section.querySelector('.directory-person')
    ) {
      return;
    }
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (window.__resultsAt ??= performance.now());
      channel.port2.postMessage(null);
    });
  }).observe(document, { childList: true, subtree: true, attributes: true });
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

interface Run {
  queries: number;
  longestKeyGap: number;
  lastKeyToResults: number;
}

async function typeOnce(msPerKey: number): Promise<Run> {
  const context = await browser.newContext({ viewport: { width: 400, height: 800 } });
  await addDirectoryHost(context, company());
  await context.addInitScript(installProbes, NAME);
  await context.addInitScript((settings) => {
    localStorage.setItem('sip_directory', settings);
  }, JSON.stringify(DIRECTORY_SETTINGS));
  const page = await context.newPage();
  await page.goto(APP_URL);
  await page.getByRole('navigation').getByRole('button', { name: 'Contacts' }).click();
  await page.getByRole('textbox', { name: 'Filter contacts' }).pressSequentially(NAME, {
    delay: msPerKey,
  });
  await page.waitForFunction(() => window.__resultsAt !== undefined, null, { timeout: 30_000 });
  const figures = await page.evaluate(() => ({
    queries: window.__hostSent.filter((sent) => sent.cmd === 'search_directory').length,
    longestKeyGap: window.__longestKeyGap,
    lastKeyToResults: window.__resultsAt! - window.__lastKeyAt!,
  }));
  expect(await page.locator('.directory-person').count()).toBeGreaterThan(0);
  await context.close();
  return figures;
}

it(`typing a ${NAME.length}-character name over ${PEOPLE.toLocaleString('en')} people`, async () => {
  const lines = [
    `medians of ${RUNS} runs; the page waits for a 300 ms pause in typing, so a longer gap ` +
      'between two keys (this machine under load) rightly sends a query of its own',
  ];
  for (const msPerKey of [40, 150]) {
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) runs.push(await typeOnce(msPerKey));
    lines.push(
      `${String(msPerKey).padStart(4)} ms a key   queries sent ${runs.map((r) => r.queries).join(', ')}` +
        ` (target: 1 per pause)   longest gap between keys ${runs.map((r) => r.longestKeyGap.toFixed(0)).join(', ')} ms` +
        `   last key → first results shown ${median(runs.map((r) => r.lastKeyToResults)).toFixed(0)} ms`,
    );
  }
  console.log(lines.join('\n'));
}, 300_000);
