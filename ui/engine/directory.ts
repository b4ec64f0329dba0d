import type { CertificateTrust } from './certificateTrust';
import {
  failureWords,
  lookupAnswerFrom,
  searchAnswerFrom,
  testAnswerFrom,
  type DirectoryFailure,
  type LookupAnswer,
  type SearchAnswer,
} from './directoryAnswers';
import { directoryConfigProblem, directoryConfigured } from './directoryConfig';
import type { DirectorySettings } from './directorySettings';
import { invokeHost } from './host';
import { normalizeNumber } from './numbers';

/**
 * How long the page waits for the host beyond its own time-outs (the host gives up on a caller
 * lookup after 2 s); past these the answer counts as a time-out, so nothing waits on a hung host.
 */
export const DIRECTORY_WAIT_MS = { search: 10_000, lookup: 3_000, test: 15_000 } as const;
/** Caller names remembered, by number; the oldest goes first. */
const CACHED_CALLERS = 500;

export interface TestOutcome {
  ok: boolean;
  text: string;
}

const timedOut = (): DirectoryFailure => ({ status: 'failed', problem: 'timeout', detail: '' });

/** The failure for a host that refused the command itself (a malformed request, or no host). */
const refused = (error: unknown): DirectoryFailure => ({
  status: 'failed',
  problem: 'other',
  detail: error instanceof Error ? error.message : String(error),
});

/** `answer`, or a time-out once `ms` have passed first. */
function within<T>(answer: Promise<T>, ms: number, late: () => T): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const deadline = new Promise<T>((resolve) => (timer = setTimeout(() => resolve(late()), ms)));
  return Promise.race([answer, deadline]).finally(() => clearTimeout(timer));
}

/**
 * The company directory through the desktop host: searches, caller names and the connection
 * test. Every answer is checked before it is used (see directoryAnswers.ts); a failure is a value,
 * never an exception, so a screen shows it and goes on.
 */
export class Directory {
  /** Caller names by normalised number: a name, or "" for a number the directory does not know. */
  private readonly callers = new Map<string, string>();
  private readonly asking = new Map<string, Promise<string>>();

  constructor(
    readonly settings: DirectorySettings,
    private readonly trust: Pick<CertificateTrust, 'askAfterFailure'>,
  ) {
    settings.subscribe(() => {
      this.callers.clear();
      this.asking.clear();
    });
  }

  /** Whether searches and lookups go out: a host, and settings that can be used. */
  available = (): boolean => {
    const config = this.settings.config();
    return (
      this.settings.supported() && directoryConfigured(config) && !directoryConfigProblem(config)
    );
  };

  /** Up to `limit` people matching `query`; "cancelled" when a newer search replaced it. */
  async search(query: string, limit: number): Promise<SearchAnswer> {
    const config = this.settings.config();
    const answer = invokeHost('search_directory', { config, query, limit }).then(
      searchAnswerFrom,
      refused,
    );
    return within(answer, DIRECTORY_WAIT_MS.search, timedOut);
  }

  /**
   * The directory's name for the person behind `number`, "" when it knows none or cannot say.
   * Known answers are remembered; a failure is not, so the next call asks again.
   */
  async callerName(number: string): Promise<string> {
    const key = normalizeNumber(number);
    if (!key || !this.available()) return '';
    const known = this.callers.get(key);
    if (known !== undefined) return known;
    const pending = this.asking.get(key);
    if (pending) return pending;
    const asked = this.lookUp(number).then((answer) => {
      // Settings changed meanwhile: the answer is the former server's and is not remembered.
      const current = this.asking.get(key) === asked;
      if (current) this.asking.delete(key);
      if (answer.status !== 'ok') {
        console.warn(`Talvera: The directory lookup of a caller failed (${answer.problem}).`);
        return '';
      }
      if (current) this.remember(key, nameOf(answer));
      return nameOf(answer);
    });
    this.asking.set(key, asked);
    return asked;
  }

  /** Tries the settings as they are saved; a refused certificate is put to the user first. */
  async test(): Promise<TestOutcome> {
    const answer = await this.testOnce();
    if (answer.status === 'ok') return { ok: true, text: answer.detail || 'Connected.' };
    if (answer.problem !== 'certificate') return { ok: false, text: failureWords(answer) };
    const outcome = await this.trust.askAfterFailure(this.settings.config().url);
    if (outcome === 'refused') {
      return { ok: false, text: "The server's certificate was not trusted, so it is not used." };
    }
    if (outcome === null) return { ok: false, text: failureWords(answer) };
    const again = await this.testOnce();
    return again.status === 'ok'
      ? { ok: true, text: again.detail || 'Connected.' }
      : { ok: false, text: failureWords(again) };
  }

  private async testOnce() {
    const config = this.settings.config();
    const answer = invokeHost('test_directory', { config }).then(testAnswerFrom, refused);
    return within(answer, DIRECTORY_WAIT_MS.test, timedOut);
  }

  private lookUp(number: string): Promise<LookupAnswer> {
    const config = this.settings.config();
    const answer = invokeHost('lookup_directory_caller', { config, number }).then(
      lookupAnswerFrom,
      refused,
    );
    return within(answer, DIRECTORY_WAIT_MS.lookup, timedOut);
  }

  private remember(key: string, name: string): void {
    this.callers.delete(key);
    this.callers.set(key, name);
    if (this.callers.size > CACHED_CALLERS) {
      const oldest = this.callers.keys().next().value;
      if (oldest !== undefined) this.callers.delete(oldest);
    }
  }
}

const nameOf = (answer: Extract<LookupAnswer, { status: 'ok' }>) => answer.person?.name ?? '';
