// Drives the host's directory commands through its page (see bench/directory-search): latency of
// searches against the testbed's slapd, searches while typing fast, and the host's idle memory.
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { sleep, start, stop } from './host-process.mjs';

const binary = process.argv[2];
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 20);
const IDLE_MS = Number(process.env.BENCH_IDLE_MS ?? 10_000);
const KEY_INTERVAL_MS = 60; // a fast typist: about 16 keys a second
const TYPED = 'Olga Horvath'; // 12 characters
const { public: config } = JSON.parse(
  readFileSync(new URL('../testbed/directory/settings.json', import.meta.url), 'utf8'),
);

const pssMiB = (pid) =>
  Math.round(
    Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8'))[1]) / 1024,
  );
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const p95 = (values) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * 0.95))];
const summary = (values) => ({
  median: Math.round(median(values)),
  p95: Math.round(p95(values)),
  all: values.map((v) => Math.round(v)),
});

const home = mkdtempSync(join(tmpdir(), 'talvera-bench-'));
const host = await start(binary, home);
const { child, page } = host;
await page.waitForFunction(() => !!window.__TALVERA_HOST__, { polling: 100 });

/** Runs the command in the page; gives the time from the command to its answer (ms). */
const timed = (cmd, args) =>
  page.evaluate(
    async (c, a) => {
      const started = performance.now();
      const answer = await window.__TALVERA_HOST__.core.invoke(c, a);
      if (answer.status !== 'ok') throw new Error(`${c}: ${JSON.stringify(answer)}`);
      return performance.now() - started;
    },
    cmd,
    args,
  );

await sleep(IDLE_MS);
const pssBefore = pssMiB(child.pid);
let searches = 0;

const name = [];
const number = [];
const lookup = [];
const parts = ['ann', 'petro', 'olga h', 'rossi', 'zimm'];
for (let i = 0; i < ROUNDS; i++) {
  name.push(await timed('search_directory', { config, query: parts[i % parts.length], limit: 50 }));
  number.push(
    await timed('search_directory', {
      config,
      query: `550 ${String(i * 37).padStart(4, '0')}`,
      limit: 50,
    }),
  );
  lookup.push(
    await timed('lookup_directory_caller', {
      config,
      number: `+1 212 550 ${String(i * 41).padStart(4, '0')}`,
    }),
  );
  searches += 3;
}

// A name typed fast, one search a key from the second key on, as a page without debounce would.
const lastKey = [];
let typing;
for (let i = 0; i < ROUNDS; i++) {
  typing = await page.evaluate(
    async (typed, interval, c) => {
      const answers = [];
      let lastSent = 0;
      for (let length = 2; length <= typed.length; length++) {
        lastSent = performance.now();
        answers.push(
          window.__TALVERA_HOST__.core
            .invoke('search_directory', { config: c, query: typed.slice(0, length), limit: 50 })
            .then((answer) => ({ answer, at: performance.now() })),
        );
        if (length < typed.length) await new Promise((r) => setTimeout(r, interval));
      }
      const settled = await Promise.all(answers);
      const last = settled[settled.length - 1];
      return {
        sent: settled.length,
        answered: settled.filter((s) => s.answer.status === 'ok').length,
        cancelled: settled.filter((s) => s.answer.status === 'cancelled').length,
        people: last.answer.people?.length ?? -1,
        lastKeyMs: last.at - lastSent,
      };
    },
    TYPED,
    KEY_INTERVAL_MS,
    config,
  );
  lastKey.push(typing.lastKeyMs);
  searches += typing.sent;
}

await sleep(IDLE_MS);
const pssAfter = pssMiB(child.pid);
await stop(host);
rmSync(home, { recursive: true, force: true });

console.log(
  JSON.stringify({
    name: summary(name),
    number: summary(number),
    lookup: summary(lookup),
    lastKey: summary(lastKey),
    typing: {
      sent: typing.sent,
      answered: typing.answered,
      cancelled: typing.cancelled,
      people: typing.people,
    },
    searches,
    pssBeforeMiB: pssBefore,
    pssAfterMiB: pssAfter,
  }),
);
