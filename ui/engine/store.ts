import type { SipApi } from './types';

/** The engine's published fields: every member of the screens' contract that is not an action. */
export type PhoneState = {
  [K in keyof SipApi as SipApi[K] extends (...args: never[]) => unknown ? never : K]: SipApi[K];
};

/** What a call leaves behind in the state, cleared once the phone is back to "Idle". */
export const CLEARED_CALL_FIELDS = {
  callerName: '',
  callerNumber: '',
  callDuration: 0,
  isMuted: false,
  isOnSpeaker: false,
  isOnHold: false,
  callNotes: '',
} as const satisfies Partial<PhoneState>;

/** The fields that are never stored, as they stand when the phone starts: no call, no alert. */
export const UNSTORED_START_STATE = {
  ...CLEARED_CALL_FIELDS,
  callState: 'Idle',
  currentNumber: '',
  alertMessage: null,
} as const satisfies Partial<PhoneState>;

type Listener = (state: PhoneState, previous: PhoneState) => void;

/**
 * The one holder of the engine's published state. Every change goes through `update`, which
 * publishes a new immutable snapshot to every subscriber (the React binding among them).
 */
export class PhoneStore {
  private snapshot: PhoneState;
  private readonly listeners = new Set<Listener>();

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
    this.snapshot = { ...previous, ...changes };
    for (const listener of [...this.listeners]) listener(this.snapshot, previous);
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}
