// Measures the desktop host (run through bench/host-startup, on a virtual display with a window
// manager): process start -> entry page painted, and the idle memory of the whole process tree
// with the window hidden. Needs a test build of talvera-phone (it accepts remote debugging).
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, start as startHost, stop, until } from './host-process.mjs';

const binary = process.argv[2];
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 10);
const IDLE_MS = Number(process.env.BENCH_IDLE_MS ?? 15_000);
/**
 * Epoch time of a paint of the entry page: 'first-paint' is the entry page's own first frame
 * (theme and loading bar); 'first-contentful-paint' comes with the first text, once the entry
 * script has waited its start-up delay and rendered the app.
 */
function paintTime(page, name) {
  return until(
    () =>
      page.evaluate((entry) => {
        const [paint] = performance.getEntriesByName(entry);
        return paint ? performance.timeOrigin + paint.startTime : undefined;
      }, name),
    name,
  );
}

function descendants(pid) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      parents.set(Number(entry), ppid);
    } catch {
      // the process ended meanwhile
    }
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) {
    for (const [child, parent] of parents) if (parent === tree[i]) tree.push(child);
  }
  return tree;
}

/** PSS of one process in KiB: in all, and the part that maps files (libraries, data files). */
function pssKiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm').exec(rollup)?.[1] ?? 0);
  return { all: field('Pss'), files: field('Pss_File') };
}

/** A process of the engine by its --type, a utility by its service ("utility (audio)"). */
function kindOf(commandLine) {
  const type = commandLine.match(/--type=([\w-]+)/)?.[1] ?? 'browser';
  const service = commandLine.match(/--utility-sub-type=(\w+)/)?.[1];
  return service ? `${type} (${service})` : type;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// 1. Start -> first paint, the first start on a new profile and the others on the same one.
const home = mkdtempSync(join(tmpdir(), 'talvera-bench-'));
const paints = [];
const contentfulPaints = [];
for (let round = 0; round < ROUNDS; round++) {
  const host = await startHost(binary, home);
  paints.push((await paintTime(host.page, 'first-paint')) - host.startedAt);
  contentfulPaints.push((await paintTime(host.page, 'first-contentful-paint')) - host.startedAt);
  await stop(host);
}

// 2. Idle memory with the window hidden in the tray,
//    without remote debugging: nothing attached to the page, as in a release build.
const idle = spawn(binary, [], {
  env: { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_CACHE_HOME: join(home, 'cache') },
  stdio: 'ignore',
});
const xdotool = (...args) => execFileSync('xdotool', args).toString().trim();
// The main window is the 400 px wide one (the tray icon carries the title too).
const window = await until(async () => {
  const ids = xdotool(
    'search',
    '--onlyvisible',
    '--pid',
    String(idle.pid),
    '--name',
    '^Talvera Phone$',
  );
  return ids
    .split('\n')
    .find((id) => /WIDTH=400\b/.test(xdotool('getwindowgeometry', '--shell', id)));
}, 'the window');
await sleep(5000); // the entry script's start-up delay and the app's first render
xdotool('windowactivate', '--sync', window);
xdotool('key', 'alt+F4');
await sleep(IDLE_MS);
const mapState = /Map State: (\w+)/.exec(execFileSync('xwininfo', ['-id', window]).toString())[1];
const visibility = mapState === 'IsViewable' ? 'shown' : 'hidden';
const tree = descendants(idle.pid);
const perProcess = tree.map((pid) => {
  const { all, files } = pssKiB(pid);
  return {
    pid,
    kind: kindOf(readFileSync(`/proc/${pid}/cmdline`, 'utf8')),
    pssMiB: Math.round(all / 1024),
    fileMiB: Math.round(files / 1024),
  };
});
const pss = perProcess.reduce((sum, p) => sum + p.pssMiB, 0);
const pssFiles = perProcess.reduce((sum, p) => sum + p.fileMiB, 0);
const idleExited = new Promise((resolve) => idle.once('exit', resolve));
idle.kill('SIGTERM');
await idleExited;
rmSync(home, { recursive: true, force: true });

console.log(
  JSON.stringify({
    paintsMs: paints.map((v) => Math.round(v)),
    paintMedianMs: Math.round(median(paints)),
    contentfulPaintsMs: contentfulPaints.map((v) => Math.round(v)),
    contentfulPaintMedianMs: Math.round(median(contentfulPaints)),
    perProcess,
    idlePssMiB: pss,
    idlePssFilesMiB: pssFiles,
    processes: tree.length,
    audioService: perProcess.some((p) => p.kind === 'utility (audio)'),
    visibility,
  }),
);
