import type { PhoneState } from './types';

export type { PhoneState };

/** What a call leaves behind in the state, cleared once the phone is back to "Idle". */
export const CLEARED_CALL_FIELDS = {
  callerName: '',
  callerNumber: '',
  directoryCaller: null,
  callDuration: 0,
  isMuted: false,
  isOnSpeaker: false,
  isOnHold: false,
  isHeldByFarEnd: false,
  callEndReason: null,
  callNotes: '',
  transferNote: null,
} as const satisfies Partial<PhoneState>;

/** The fields that are never stored, as they stand when the phone starts: no call, no alert. */
export const UNSTORED_START_STATE = {
  ...CLEARED_CALL_FIELDS,
  callState: 'Idle',
  otherCalls: [],
  currentNumber: '',
  alertMessage: null,
} as const satisfies Partial<PhoneState>;

type Listener<S> = (state: S, previous: S) => void;
/** Sees each new snapshot before it is published and returns the one to publish instead. */
type Settle<S> = (next: S, previous: S) => S;

/**
 * One holder of a published state. Every change goes through `update`, which publishes a new
 * immutable snapshot to every subscriber (the React bindings among them) unless nothing changed.
 * An installed settle step sees each snapshot first, so what is published is what could be stored.
 */
export class StateStore<S extends object> {
  private snapshot: S;
  private readonly listeners = new Set<Listener<S>>();
  private settle: Settle<S> | undefined;
  /** The snapshot before the batch that runs now, if one does. */
  private batchStart: S | undefined;

  constructor(initial: S) {
    this.snapshot = initial;
  }

  get state(): S {
    return this.snapshot;
  }

  update(patch: Partial<S> | ((state: S) => Partial<S>)): void {
    const previous = this.snapshot;
    const changes = typeof patch === 'function' ? patch(previous) : patch;
    const changed = (Object.keys(changes) as (keyof S)[]).some(
      (key) => !Object.is(changes[key], previous[key]),
    );
    if (!changed) return;
    const next: S = { ...previous, ...changes };
    this.snapshot = this.settle ? this.settle(next, previous) : next;
    if (!this.batchStart) this.publish(previous);
  }

  /**
   * Runs `run`, whose updates are published as one change once it returns: a move of several steps
   * shows listeners only where it settled, never a state it passed through.
   */
  batch(run: () => void): void {
    if (this.batchStart) return run();
    const start = this.snapshot;
    this.batchStart = start;
    try {
      run();
    } finally {
      this.batchStart = undefined;
      if (this.snapshot !== start) this.publish(start);
    }
  }

  private publish(previous: S): void {
    for (const listener of [...this.listeners]) listener(this.snapshot, previous);
  }

  /** Installs the one settle step; returns its removal. */
  settleWith(settle: Settle<S>): () => void {
    this.settle = settle;
    return () => {
      if (this.settle === settle) this.settle = undefined;
    };
  }

  subscribe = (listener: Listener<S>): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}

/** The engine's published state; the persistence installs its settle step. */
export class PhoneStore extends StateStore<PhoneState> {}
