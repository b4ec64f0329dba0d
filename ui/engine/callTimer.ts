import type { PhoneStore } from './store';
import type { OtherCall } from './types';

// The call timers. The current call's `callDuration` counts up once a second while it is "Active",
// so time on hold is not counted; the answered calls beside it (`otherCalls`, aside or in a
// conference) count on while they wait there, so the strip's time is the call's time. Each timer
// follows the state others write and writes only from its own tick.

const CALL_TIMER_MS = 1000;

/** Starts following the store; returns the function that stops the timers and the following. */
export function followCallTimer(store: PhoneStore): () => void {
  const current = followTicking(
    store,
    (state) => state.callState === 'Active',
    () => store.update((state) => ({ callDuration: state.callDuration + 1 })),
  );
  const beside = followTicking(
    store,
    (state) => state.otherCalls.some(counts),
    () => store.update((state) => ({ otherCalls: state.otherCalls.map(countOn) })),
  );
  return () => {
    current();
    beside();
  };
}

/** A caller still waiting has no talk time yet. */
function counts(call: OtherCall): boolean {
  return call.state !== 'Incoming';
}

function countOn(call: OtherCall): OtherCall {
  return counts(call) ? { ...call, duration: call.duration + 1 } : call;
}

/** Ticks `tick` once a second while `running` holds for the published state. */
function followTicking(
  store: PhoneStore,
  running: (state: PhoneStore['state']) => boolean,
  tick: () => void,
): () => void {
  let timer: ReturnType<typeof setInterval> | undefined;
  const stop = () => {
    clearInterval(timer);
    timer = undefined;
  };
  const unsubscribe = store.subscribe((state, previous) => {
    const now = running(state);
    if (now === running(previous)) return;
    if (!now) return stop();
    timer ??= setInterval(tick, CALL_TIMER_MS);
  });
  return () => {
    unsubscribe();
    stop();
  };
}
