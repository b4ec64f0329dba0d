// One phone per profile whatever the second start brings (a link far over the bound, a phone that
// is stalled), and a pin file that cannot be read: the phone starts, keeps it aside, recovers the
// pins it still holds and tells the user once.
import { mkdirSync, readFileSync, readdirSync, readlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { HOST_BINARY, startAgain, startHost, stopHost, tempHome, waitFor, type Host } from './host';

const hosts: Host[] = [];
afterEach(async () => {
  for (const host of hosts.splice(0)) {
    host.process.kill('SIGCONT');
    await stopHost(host);
  }
});

async function phone(home: string): Promise<Host> {
  const host = await startHost({ home });
  hosts.push(host);
  await host.page.waitForSelector('nav button[aria-current="page"]');
  return host;
}

/** The talvera-phone processes whose data folder is the one under `home`, stopped ones included. */
function phonesOn(home: string): number[] {
  const dataHome = `XDG_DATA_HOME=${join(home, 'data')}`;
  return readdirSync('/proc')
    .filter((entry) => /^\d+$/.test(entry))
    .filter((pid) => {
      try {
        const environment = readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0');
        return readlinkSync(`/proc/${pid}/exe`) === HOST_BINARY && environment.includes(dataHome);
      } catch {
        return false; // ended meanwhile, or another user's
      }
    })
    .map(Number);
}

const dialerNumber = (host: Host) =>
  host.page.$eval('input[aria-label="Phone number"]', (field) => (field as HTMLInputElement).value);

describe('one phone per profile whatever the second start brings', () => {
  it('a 70,000-digit link is refused with a message, and the phone stays the only one', async () => {
    const host = await phone(tempHome());
    const second = await startAgain(host.home, [`tel:${'1'.repeat(70_000)}`]);
    expect(second.status).toBe(2);
    expect(second.stderr).toContain(
      'is 70004 bytes long, more than the 2048 a calling link may have; nothing was started',
    );
    // The link's start is shown, not the link.
    expect(second.stderr).not.toContain('1'.repeat(100));
    expect(phonesOn(host.home)).toEqual([host.pid]);
    expect(await dialerNumber(host)).toBe('');
  });

  it('a start while the phone is stalled gives up with a message instead of becoming one', async () => {
    const host = await phone(tempHome());
    host.process.kill('SIGSTOP');
    const started = Date.now();
    const second = await startAgain(host.home, ['tel:2002']);
    const waited = Date.now() - started;
    expect(second.status).toBe(101);
    expect(second.stderr).toContain(
      `the phone already running on this profile (process ${host.pid}) did not take the command ` +
        'line after 3 tries; nothing else was started.',
    );
    expect(waited).toBeGreaterThan(2000);
    expect(phonesOn(host.home)).toEqual([host.pid]);
    // An action from a terminal meets the same stall and says so instead of waiting on.
    const action = await startAgain(host.home, ['--dnd', 'on'], { display: false });
    expect(action.status).toBe(4);
    expect(action.stderr).toContain('the running phone did not take the actions; nothing was done');

    // Back from the stall, it does not act on the start that already gave up, and takes the next.
    host.process.kill('SIGCONT');
    await new Promise((r) => setTimeout(r, 1500));
    expect(await dialerNumber(host)).toBe('');
    expect((await startAgain(host.home, ['tel:3003'])).status).toBe(0);
    await waitFor(async () => (await dialerNumber(host)) === '3003', '3003 in the Keypad');
    expect(phonesOn(host.home)).toEqual([host.pid]);
  });
});

describe('a pin file that cannot be read', () => {
  const PIN_FILE = 'pbx-certificates.json';
  const first = 'a'.repeat(64);
  const second = 'C'.repeat(64);

  /** A home whose data folder holds the pin file as `make` leaves it. */
  function homeWith(make: (file: string) => void): { home: string; folder: string } {
    const home = tempHome();
    const folder = join(home, 'data/com.talvera.phone');
    mkdirSync(folder, { recursive: true });
    make(join(folder, PIN_FILE));
    return { home, folder };
  }

  const toast = (host: Host) =>
    host.page.waitForSelector('.alert-toast-text').then((e) => e!.evaluate((n) => n.textContent));

  it('a directory in its place: the phone starts, keeps it aside and tells the user once', async () => {
    const { home, folder } = homeWith((file) =>
      mkdirSync(join(file, 'inside'), { recursive: true }),
    );
    const host = await phone(home);
    expect(await toast(host)).toBe(
      'Earlier certificate choices could not be read (kept as pbx-certificates.json.backup). ' +
        'The phone asks again before it trusts any server.',
    );
    expect(readdirSync(join(folder, `${PIN_FILE}.backup`))).toEqual(['inside']);
    expect(host.stderr()).toContain(
      `the certificate pin file ${join(folder, PIN_FILE)} is a directory`,
    );
    await stopHost(host);

    // Told once: the next start finds no trouble.
    const again = await phone(home);
    await new Promise((r) => setTimeout(r, 1000));
    expect(await again.page.$('.alert-toast')).toBeNull();
    expect(again.stderr()).not.toContain('pin file');
  });

  it('a damaged file: the pins it still holds are recovered and written anew', async () => {
    const damaged =
      `{"127.0.0.1:8089": "${first}",\n "pbx.example:443" : "${second}", ` +
      '"broken.example:1": tru';
    const { home, folder } = homeWith((file) => writeFileSync(file, damaged));
    const host = await phone(home);
    expect(await toast(host)).toContain('Some earlier certificate choices could not be read');
    expect(readFileSync(join(folder, `${PIN_FILE}.backup`), 'utf8')).toBe(damaged);
    expect(JSON.parse(readFileSync(join(folder, PIN_FILE), 'utf8'))).toEqual({
      '127.0.0.1:8089': first,
      'pbx.example:443': second.toLowerCase(),
    });
    expect(host.stderr()).toContain('is not valid JSON; it was kept as');
    expect(host.stderr()).toContain('2 pins recovered');
  });
});
