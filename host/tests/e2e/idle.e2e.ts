// The phone idle and hidden in the tray keeps only what it needs running: the browser's audio
// service starts when something lists the devices or plays, not at start-up.
import { readdirSync, readFileSync } from 'node:fs';
import { afterEach, describe, expect, it } from 'vitest';
import { closeWindow, startHost, stopHost, waitFor, type Host } from './host';

let host: Host | undefined;
afterEach(() => stopHost(host));

/** The command lines of `pid` and every process below it. */
function processTree(pid: number): string[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
    } catch {
      // ended meanwhile
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree.flatMap((member) => {
    try {
      return [readFileSync(`/proc/${member}/cmdline`, 'utf8').replaceAll('\0', ' ')];
    } catch {
      return [];
    }
  });
}

const audioServices = (pid: number) =>
  processTree(pid).filter((command) => command.includes('--utility-sub-type=audio.'));

describe('an idle phone', () => {
  it('runs no audio service after start-up, hidden, until the devices are listed', async () => {
    host = await startHost();
    await host.page.waitForSelector('.tab-bar');
    await closeWindow(host);
    // Long enough for every start-up timer of the screens and the engine to have run.
    await new Promise((r) => setTimeout(r, 4000));
    expect(audioServices(host.pid)).toEqual([]);

    // The same probe sees the service come once the page lists the devices, as Settings > Audio does.
    await host.page.evaluate(() => navigator.mediaDevices.enumerateDevices());
    await waitFor(() => audioServices(host!.pid).length > 0, 'the audio service');
  });
});
