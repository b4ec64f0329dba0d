// CPU time and memory of process trees, read from /proc: what a call costs the machine.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';

const MS_PER_TICK = 1000 / Number(execFileSync('getconf', ['CLK_TCK']).toString());

function read(path: string): string | undefined {
  try {
    return readFileSync(path, 'utf8');
  } catch {
    return undefined; // the process or thread ended meanwhile
  }
}

/** Fields of a /proc stat line after the command name (which may hold spaces). */
function statFields(stat: string): string[] {
  return stat.slice(stat.lastIndexOf(')') + 2).split(' ');
}
const commOf = (stat: string) => stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
// utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
const ticksOf = (fields: string[]) => Number(fields[11]) + Number(fields[12]);

/** `pid` and every process below it. */
export function processTree(pid: number): number[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = read(`/proc/${entry}/stat`);
    if (!stat) continue;
    const parent = Number(statFields(stat)[1]);
    children.set(parent, [...(children.get(parent) ?? []), Number(entry)]);
  }
  const tree = [pid];
  for (let i = 0; i < tree.length; i++) tree.push(...(children.get(tree[i]) ?? []));
  return tree;
}

/** What a process of the web engine is: its --type (with the utility's service), or "browser". */
export function processKind(pid: number): string {
  // Chromium rewrites its processes' command lines into one text with spaces.
  const args = (read(`/proc/${pid}/cmdline`) ?? '').split(/[\0 ]/);
  const value = (name: string) =>
    args.find((a) => a.startsWith(`--${name}=`))?.slice(name.length + 3);
  const type = value('type');
  if (!type) return commOf(read(`/proc/${pid}/stat`) ?? '(browser)');
  const service = value('utility-sub-type')?.split('.')[0];
  return service ? `${type} (${service})` : type;
}

interface Snapshot {
  at: number;
  /** CPU ticks of each thread, by "pid/tid", with its label "process kind: thread name". */
  threads: Map<string, { label: string; ticks: number }>;
}

function snapshot(root: number): Snapshot {
  const threads = new Map<string, { label: string; ticks: number }>();
  for (const pid of processTree(root)) {
    const kind = processKind(pid);
    let tids: string[];
    try {
      tids = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue; // the process ended meanwhile
    }
    for (const tid of tids) {
      const stat = read(`/proc/${pid}/task/${tid}/stat`);
      if (!stat) continue;
      // Thread names carry serial numbers ("ThreadPoolForeg", "AudioOutputDevi"): kept as they are.
      threads.set(`${pid}/${tid}`, {
        label: `${kind}: ${commOf(stat)}`,
        ticks: ticksOf(statFields(stat)),
      });
    }
  }
  return { at: performance.now(), threads };
}

export interface CpuUse {
  /** CPU time of the whole tree per second of wall time, in ms. */
  msPerSecond: number;
  /** The same, by "process kind: thread name", largest first. */
  byThread: [string, number][];
}

/** Starts measuring the CPU time of the tree under `root`; `stop` gives the use since. */
export function measureCpu(root: number): { stop(): CpuUse } {
  const first = snapshot(root);
  return {
    stop() {
      const last = snapshot(root);
      const seconds = (last.at - first.at) / 1000;
      const byLabel = new Map<string, number>();
      let total = 0;
      for (const [id, { label, ticks }] of last.threads) {
        // A thread that started meanwhile counts from zero.
        const used = ticks - (first.threads.get(id)?.ticks ?? 0);
        total += used;
        byLabel.set(label, (byLabel.get(label) ?? 0) + used);
      }
      const perSecond = (ticks: number) => (ticks * MS_PER_TICK) / seconds;
      return {
        msPerSecond: perSecond(total),
        byThread: [...byLabel]
          .filter(([, ticks]) => ticks > 0)
          .map(([label, ticks]): [string, number] => [label, perSecond(ticks)])
          .sort((a, b) => b[1] - a[1]),
      };
    },
  };
}

/** Busy share of all the machine's cores between two readings of /proc/stat (0 to 1). */
export function measureMachineLoad(): { stop(): number } {
  const read = () => {
    const [, ...values] = readFileSync('/proc/stat', 'utf8').split('\n')[0].trim().split(/\s+/);
    const ticks = values.map(Number);
    const idle = ticks[3] + ticks[4]; // idle and iowait
    return { idle, all: ticks.reduce((sum, v) => sum + v, 0) };
  };
  const first = read();
  return {
    stop() {
      const last = read();
      return 1 - (last.idle - first.idle) / (last.all - first.all);
    },
  };
}

/** PSS of the tree in MiB, with each process's share. */
export function treePss(root: number): { mib: number; byProcess: { kind: string; mib: number }[] } {
  const byProcess = processTree(root).map((pid) => {
    const rollup = read(`/proc/${pid}/smaps_rollup`) ?? '';
    const kib = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    return { kind: processKind(pid), mib: kib / 1024 };
  });
  return { mib: byProcess.reduce((sum, p) => sum + p.mib, 0), byProcess };
}
