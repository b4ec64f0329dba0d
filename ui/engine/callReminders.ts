import { noticeCallerOf, type NoticeCaller } from './incomingCallNotices';
import type { PhoneStore } from './store';

/** How long after "Remind Me" the reminder to call back comes. */
export const REMIND_AFTER_MS = 10 * 60_000;

export interface CallReminderDependencies {
  store: PhoneStore;
  /** Turns the ringing call away. */
  decline: () => void;
  /** Raises the reminder to call the caller back. */
  remind: (caller: NoticeCaller) => void;
}

/** "Remind Me" on a ringing call: it is declined, and the reminder comes later. */
export class CallReminders {
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();

  constructor(private readonly deps: CallReminderDependencies) {}

  /** `afterMs` is shortened by tests only. */
  remindMe = (afterMs = REMIND_AFTER_MS): void => {
    const { state } = this.deps.store;
    if (state.callState !== 'Incoming') return;
    const caller = noticeCallerOf(state);
    this.deps.decline();
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      this.deps.remind(caller);
    }, afterMs);
    this.timers.add(timer);
  };

  dispose(): void {
    for (const timer of this.timers) clearTimeout(timer);
    this.timers.clear();
  }
}
