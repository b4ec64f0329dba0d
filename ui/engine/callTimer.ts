import type { PhoneStore } from './store';

// The call timer: counts `callDuration` up once a second while the call is "Active", so time on
// hold is not counted. It follows the state others write and writes only from its own tick.

const CALL_TIMER_MS = 1000;

/** Starts following the store; returns the function that stops the timer and the following. */
export function followCallTimer(store: PhoneStore): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const stop = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const unsubscribe = store.subscribe((state, previous) => {
    if (state.callState === previous.callState) return;
    if (state.callState !== 'Active') return stop();
    timer ??= setInterval(() => {
      store.update((current) => ({ callDuration: current.callDuration + 1 }));
    }, CALL_TIMER_MS);
  });
  return () => {
    unsubscribe();
    stop();
  };
}
