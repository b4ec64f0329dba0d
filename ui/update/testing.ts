import { vi } from 'vitest';
import type { HostBridge } from '../engine/host';

/** What the fake desktop host answers: text, or a rejection with that failure text. */
export interface FakeHostAnswers {
  manifest: string | { fail: string };
  openUrl?: { fail: string };
  /** The desktop host's platform key; none stands for the Windows host. */
  platform?: string;
}

/** Puts a fake desktop host bridge into the page; `invoke` records every command. */
export function installFakeHost(answers: FakeHostAnswers) {
  const invoke = vi.fn(async (cmd: string, _args?: object): Promise<unknown> => {
    const answer = cmd === 'fetch_update_manifest' ? answers.manifest : answers.openUrl;
    if (typeof answer === 'object') throw answer.fail;
    if (cmd === 'fetch_update_manifest') return answer;
    if (cmd === 'open_url') return null;
    throw `Command ${cmd} not found`;
  });
  window.__TALVERA_HOST__ = {
    kind: 'desktop',
    platform: answers.platform,
    core: { invoke },
    window: { getCurrent: () => ({}) as ReturnType<HostBridge['window']['getCurrent']> },
  };
  return invoke;
}

/** Replaces the page's fetch with one that answers every request with `body` and `status`. */
export function installFakeFetch(body: string | Error, status = 200) {
  const fetch = vi.fn(async (_url: string) => {
    if (body instanceof Error) throw body;
    return new Response(body, { status });
  });
  vi.stubGlobal('fetch', fetch);
  return fetch;
}

export function removeFakes(): void {
  delete window.__TALVERA_HOST__;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
}
