// Contacts in and out of the real phone: a vCard chosen in the host's open dialog is imported
// after its preview, and an export is saved through the host's save dialog, which starts in the
// user's Downloads folder. Both dialogs are Qt's own, driven with xdotool on the virtual display:
// real key presses (XTEST) into the dialog once it is mapped and has the input focus.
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

async function visible(windowId: string): Promise<boolean> {
  const shown = await x('xdotool', 'search', '--onlyvisible', '--name', '.').catch(() => '');
  return shown.split('\n').includes(windowId);
}

/**
 * Makes the dialog the active window and waits until it has the keyboard. (Not "--sync": that
 * waits without end when the window manager does not do it at once.)
 */
async function focusDialog(windowId: string): Promise<void> {
  await waitFor(async () => {
    await x('xdotool', 'windowactivate', windowId).catch(() => undefined);
    return (await x('xdotool', 'getactivewindow').catch(() => '')) === windowId;
  }, 'the dialog to have the focus');
}

/**
 * Types into the dialog's file name field (which has the focus when it opens) and accepts. A
 * Return may only close the list of completions the typing opened, so Return is pressed again,
 * always into the dialog, until the dialog has closed.
 */
async function answerFileDialog(title: string, path?: string): Promise<void> {
  const windowId = await dialogWindow(title);
  await focusDialog(windowId);
  if (path !== undefined) {
    await x('xdotool', 'key', '--clearmodifiers', 'ctrl+a');
    await x('xdotool', 'type', '--clearmodifiers', '--delay', '30', path);
  }
  await waitFor(async () => {
    if (!(await visible(windowId))) return true;
    await focusDialog(windowId);
    await x('xdotool', 'key', '--clearmodifiers', 'Return');
    return waitFor(async () => !(await visible(windowId)), 'the dialog to close', 1500).catch(
      () => false,
    );
  }, `the "${title}" dialog to be answered`);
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

/** Opens the Contacts menu (pressed again if a first click did not open it) and picks `item`. */
async function openContactsMenuItem(phone: Host, item: string): Promise<void> {
  const entry = `::-p-xpath(//*[@role="menu"]/button[normalize-space()="${item}"])`;
  await waitFor(async () => {
    if (!(await phone.page.$(entry))) await press(phone, 'button[aria-label="Contacts menu"]');
    return phone.page.waitForSelector(entry, { visible: true, timeout: 2000 }).then(
      () => true,
      () => false,
    );
  }, 'the Contacts menu');
  await press(phone, entry);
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
  // The save dialog runs inside the host's answer to the download, so the click that starts the
  // download is answered only once the dialog is: it is awaited after the dialog.
  const clicked = press(
    phone,
    '::-p-xpath(//*[@role="dialog"]//button[normalize-space()="vCard 4.0 (.vcf)"])',
  );
  // Accepting the dialog as it opens keeps its suggestion: contacts.vcf in ~/Downloads.
  await answerFileDialog('Save contacts.vcf');
  await clicked;
  const saved = join(downloads, 'contacts.vcf');
  await waitFor(
    () => existsSync(saved) && readFileSync(saved, 'utf8').includes('END:VCARD'),
    'the saved export',
  );
  const text = readFileSync(saved, 'utf8');
  expect(text).toContain('FN:Anna Berg (Mobile)\r\nTEL;VALUE=text:0701\r\n');
  expect(text.match(/BEGIN:VCARD/g)).toHaveLength((await storedNames(phone)).length);
}, 240_000);
