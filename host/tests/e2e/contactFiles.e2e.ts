// Contacts in and out of the real phone: a vCard chosen in the host's open dialog is imported
// after its preview, and an export is saved through the host's save dialog, which starts in the
// user's Downloads folder. Both dialogs are Qt's own, driven with xdotool on the virtual display.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, it } from 'vitest';
import { startHost, stopHost, tempHome, waitFor, x, type Host } from './host';

let host: Host | undefined;
afterEach(async () => {
  await stopHost(host);
  host = undefined;
});

/** The visible top-level window with exactly this title, once it is there. */
async function dialogWindow(title: string): Promise<string> {
  return waitFor(async () => {
    try {
      return (await x('xdotool', 'search', '--onlyvisible', '--name', `^${title}$`)).split('\n')[0];
    } catch {
      return undefined; // xdotool exits 1 while nothing matches
    }
  }, `the "${title}" dialog`);
}

/** Types into the dialog's file name field (which has the focus when it opens) and accepts. */
async function answerFileDialog(title: string, path?: string): Promise<void> {
  const windowId = await dialogWindow(title);
  await x('xdotool', 'windowactivate', '--sync', windowId);
  if (path !== undefined) {
    await x('xdotool', 'key', '--window', windowId, 'ctrl+a');
    await x('xdotool', 'type', '--window', windowId, '--delay', '20', path);
  }
  await x('xdotool', 'key', '--window', windowId, 'Return');
}

const storedNames = (phone: Host) =>
  phone.page.evaluate(() =>
    (JSON.parse(localStorage.getItem('sip_contacts') ?? '[]') as { name: string }[]).map(
      (contact) => contact.name,
    ),
  );

/**
 * Clicks the element once it is shown and in place: a pane still sliding in has no clickable
 * point yet. (A locator would wait for frames, which a page in the background never draws.)
 */
async function press(phone: Host, selector: string): Promise<void> {
  await waitFor(async () => {
    const element = await phone.page.waitForSelector(selector, { visible: true, timeout: 10_000 });
    // A click that ends by closing the element's dialog counts as done.
    return element!.click().then(
      () => true,
      () => element!.evaluate((node) => !node.isConnected),
    );
  }, `a click on ${selector}`);
}

async function openContactsMenuItem(phone: Host, item: string): Promise<void> {
  await press(phone, 'button[aria-label="Contacts menu"]');
  await press(phone, `::-p-xpath(//*[@role="menu"]/button[normalize-space()="${item}"])`);
}

it('imports a vCard chosen in the open dialog and saves an export in Downloads', async () => {
  const home = tempHome();
  const downloads = join(home, 'Downloads');
  mkdirSync(downloads);
  const picked = join(home, 'picked', 'people.vcf');
  mkdirSync(join(home, 'picked'));
  writeFileSync(
    picked,
    'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Berg\r\nTEL;TYPE=CELL:0701\r\nTEL;TYPE=HOME:0702\r\nEND:VCARD\r\n',
  );
  host = await startHost({ home, env: { HOME: home } });
  const phone = host;
  await phone.page.waitForSelector('nav button[aria-current="page"]');
  await press(phone, 'nav button:nth-child(3)');
  await phone.page.waitForSelector(
    '::-p-xpath(//nav/button[@aria-current="page"][normalize-space()="Contacts"])',
  );

  await openContactsMenuItem(phone, 'Import');
  await answerFileDialog('Choose File', picked);
  await phone.page.waitForSelector('[role="dialog"] ::-p-text(2 new contacts)');
  expect(await storedNames(phone)).not.toContain('Anna Berg (Mobile)');
  await press(phone, '::-p-xpath(//*[@role="dialog"]//button[normalize-space()="Import"])');
  await waitFor(async () => (await storedNames(phone)).includes('Anna Berg (Home)'), 'the import');
  expect(await storedNames(phone)).toEqual(expect.arrayContaining(['Anna Berg (Mobile)']));

  // The notice of the import lies over the header for four seconds.
  await phone.page.waitForFunction(() => !document.querySelector('.alert-toast'), {
    polling: 100,
    timeout: 15_000,
  });
  await openContactsMenuItem(phone, 'Export');
  await press(
    phone,
    '::-p-xpath(//*[@role="dialog"]//button[normalize-space()="vCard 4.0 (.vcf)"])',
  );
  // Accepting the dialog as it opens keeps its suggestion: contacts.vcf in ~/Downloads.
  await answerFileDialog('Save contacts.vcf');
  const saved = join(downloads, 'contacts.vcf');
  await waitFor(
    () => existsSync(saved) && readFileSync(saved, 'utf8').includes('END:VCARD'),
    'the saved export',
  );
  const text = readFileSync(saved, 'utf8');
  expect(text).toContain('FN:Anna Berg (Mobile)\r\nTEL;VALUE=text:0701\r\n');
  expect(text.match(/BEGIN:VCARD/g)).toHaveLength((await storedNames(phone)).length);
}, 240_000);
