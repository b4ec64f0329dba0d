import type { Directory } from './directory';
import { failureNote, type DirectoryPerson } from './directoryAnswers';
import { StateStore } from './store';

/** A search waits for this pause in typing, so a fast typist sends one query, not one per key. */
export const TYPING_PAUSE_MS = 300;
/** Shorter text would match most of the company. */
export const MIN_QUERY_LENGTH = 2;

export interface DirectorySearchState {
  /** "off": no search for this text (too short, or no directory); "searching" covers the pause. */
  status: 'off' | 'searching' | 'found' | 'failed';
  people: readonly DirectoryPerson[];
  /** The directory had more matches than it sent. */
  truncated: boolean;
  /** Why the search failed, quietly; empty otherwise. */
  note: string;
}

const OFF: DirectorySearchState = { status: 'off', people: [], truncated: false, note: '' };

/**
 * One search box's directory results. `type` is called at every change of the text; the query
 * goes out once typing pauses, and only the answer to the latest text is ever published.
 */
export class DirectorySearch {
  readonly store = new StateStore<DirectorySearchState>(OFF);
  private timer: ReturnType<typeof setTimeout> | undefined;
  /** Counts the texts typed; an answer for an older count is dropped. */
  private generation = 0;
  /** The latest text, trimmed: a change of spaces only sends nothing new. */
  private latest = '';

  constructor(
    private readonly directory: Pick<Directory, 'available' | 'search'>,
    private readonly limit: number,
  ) {}

  type(text: string): void {
    const query = text.trim();
    // A key that changes only spaces is still typing: the pause starts again.
    if (query === this.latest && this.timer === undefined) return;
    this.latest = query;
    this.generation += 1;
    clearTimeout(this.timer);
    this.timer = undefined;
    if ([...query].length < MIN_QUERY_LENGTH || !this.directory.available()) {
      this.store.update(OFF);
      return;
    }
    this.store.update({ status: 'searching' });
    const generation = this.generation;
    this.timer = setTimeout(() => {
      this.timer = undefined;
      void this.send(query, generation);
    }, TYPING_PAUSE_MS);
  }

  dispose(): void {
    this.generation += 1;
    clearTimeout(this.timer);
  }

  private async send(query: string, generation: number): Promise<void> {
    const answer = await this.directory.search(query, this.limit);
    // A newer text is being typed or searched; its own answer settles the state.
    if (generation !== this.generation || answer.status === 'cancelled') return;
    this.store.update(
      answer.status === 'ok'
        ? { status: 'found', people: answer.people, truncated: answer.truncated, note: '' }
        : { status: 'failed', people: [], truncated: false, note: failureNote(answer) },
    );
  }
}
