// Importing an address book of 10,000 cards into the phone with the seed data, in the built UI:
// the file chosen to its preview on screen, and "Import" to the contacts stored and the next
// frame drawn. Each figure is the median of its runs. Run with bench/scale.
import { afterAll, beforeAll, expect, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { APP_URL, launchBrowser } from '../e2e/browser';
import { median } from './stats';

const CARDS = 10_000;
const RUNS = 5;

declare global {
  interface Window {
    __chosenAt?: number;
    __previewAt?: number;
  }
}

/** A phone's vCard 3.0 export: one mobile and, for every third card, a work number too. */
function vcardFile(): string {
  const cards: string[] = [];
  for (let i = 0; i < CARDS; i += 1) {
    const work = i % 3 === 0 ? `TEL;TYPE=WORK,VOICE:+46 8 ${String(500_000 + i)}\r\n` : '';
    cards.push(
      `BEGIN:VCARD\r\nVERSION:3.0\r\nN:Person ${i};Bench;;;\r\nFN:Bench Person ${i}\r\n` +
        `TEL;TYPE=CELL:+46 70 ${String(1_000_000 + i)}\r\n${work}EMAIL:p${i}@example.org\r\nEND:VCARD\r\n`,
    );
  }
  return cards.join('');
}

/** The same people as a Google-style CSV. */
function csvFile(): string {
  const rows = ['First Name,Last Name,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value'];
  for (let i = 0; i < CARDS; i += 1)
    rows.push(`Bench,Person ${i},p${i}@example.org,Mobile,+46 70 ${1_000_000 + i}`);
  return rows.join('\r\n');
}

/** Marks the file input's change and the first frame that shows the preview's summary. */
function installProbes() {
  window.addEventListener('change', (event) => (window.__chosenAt = event.timeStamp), true);
  new MutationObserver(() => {
    if (window.__previewAt !== undefined || !document.querySelector('.import-summary')) return;
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (window.__previewAt = performance.now());
      channel.port2.postMessage(null);
    });
  }).observe(document, { childList: true, subtree: true });
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function importOnce(name: string, text: string): Promise<{ preview: number; store: number }> {
  const context = await browser.newContext({ viewport: { width: 400, height: 800 } });
  await context.addInitScript(installProbes);
  const page = await context.newPage();
  await page.goto(APP_URL);
  await page.getByRole('navigation').getByRole('button', { name: 'Contacts' }).click();
  await page.getByLabel('Contacts file to import').setInputFiles({
    name,
    mimeType: 'text/plain',
    buffer: Buffer.from(text),
  });
  await page.waitForFunction(() => window.__previewAt !== undefined, null, { timeout: 60_000 });
  const preview = await page.evaluate(() => window.__previewAt! - window.__chosenAt!);
  const store = await page
    .getByRole('dialog', { name: 'Import Contacts' })
    .getByRole('button', { name: 'Import' })
    .evaluate(
      (button) =>
        new Promise<number>((resolve) => {
          const start = performance.now();
          (button as HTMLButtonElement).click();
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => resolve(performance.now() - start);
            channel.port2.postMessage(null);
          });
        }),
    );
  const stored = await page.evaluate(
    () => JSON.parse(localStorage.getItem('sip_contacts')!).length,
  );
  expect(stored).toBeGreaterThanOrEqual(CARDS + 6);
  await context.close();
  return { preview, store };
}

it(`preview and import of ${CARDS.toLocaleString('en')} cards`, async () => {
  const files: [string, string][] = [
    ['contacts.vcf', vcardFile()],
    ['contacts.csv', csvFile()],
  ];
  const lines = [`medians of ${RUNS} runs, into the seed data`];
  for (const [name, text] of files) {
    const runs = [];
    for (let run = 0; run < RUNS; run += 1) runs.push(await importOnce(name, text));
    const ms = (values: number[]) => `${median(values).toFixed(0)} ms`;
    lines.push(
      `${name.padEnd(14)}${(text.length / 1e6).toFixed(1)} MB   file chosen → preview shown ${ms(runs.map((r) => r.preview))}` +
        `   Import → stored, next frame ${ms(runs.map((r) => r.store))}   (target: each under 2 s)`,
    );
  }
  console.log(lines.join('\n'));
}, 300_000);
