import type { PhoneState } from './types';

export type { PhoneState };

/** What a call leaves behind in the state, cleared once the phone is back to "Idle". */
export const CLEARED_CALL_FIELDS = {
  callerName: '',
  callerNumber: '',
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

type Listener = (state: PhoneState, previous: PhoneState) => void;
/** Sees each new snapshot before it is published and returns the one to publish instead. */
type Settle = (next: PhoneState, previous: PhoneState) => PhoneState;

/**
 * The one holder of the engine's published state. Every change goes through `update`, which
 * publishes a new immutable snapshot to every subscriber (the React binding among them). The
 * persistence settles each snapshot first, so what is published is what could be stored.
 */
export class PhoneStore {
  private snapshot: PhoneState;
  private readonly listeners = new Set<Listener>();
  private settle: Settle | undefined;

  constructor(initial: PhoneState) {
    this.snapshot = initial;
  }

  get state(): PhoneState {
    return this.snapshot;
  }

  update(patch: Partial<PhoneState> | ((state: PhoneState) => Partial<PhoneState>)): void {
    const previous = this.snapshot;
    const changes = typeof patch === 'function' ? patch(previous) : patch;
    const changed = (Object.keys(changes) as (keyof PhoneState)[]).some(
      (key) => !Object.is(changes[key], previous[key]),
    );
    if (!changed) return;
    const next: PhoneState = { ...previous, ...changes };
    this.snapshot = this.settle ? this.settle(next, previous) : next;
    for (const listener of [...this.listeners]) listener(this.snapshot, previous);
  }

  /** Installs the one settle step (the persistence's); returns its removal. */
  settleWith(settle: Settle): () => void {
    this.settle = settle;
    return () => {
      if (this.settle === settle) this.settle = undefined;
    };
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
