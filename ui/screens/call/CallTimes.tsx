import type { OtherCall } from '../../engine/types';
import { useSipSelector } from '../../bindings/SipContext';
import { formatCallTimer } from './callText';

// The running times of the Call screen. Each reads its own seconds, so the one-second tick renders
// these texts alone and leaves the rest of the screen as it is.

/** The current call's duration line. */
export function CallTimer() {
  const seconds = useSipSelector((api) => api.callDuration);
  return (
    <p className="call-timer animate-fade-in" data-testid="call-timer">
      {formatCallTimer(seconds)}
    </p>
  );
}

/** The time of the call `id` beside the current one. */
export function OtherCallTime({ id }: { id: string }) {
  const seconds = useSipSelector(
    (api) => api.otherCalls.find((call) => call.id === id)?.duration ?? 0,
  );
  return formatCallTimer(seconds);
}

/** The calls beside the current one, renewed when one comes, goes or changes, not as time passes. */
export function useOtherCalls(): readonly OtherCall[] {
  return useSipSelector((api) => api.otherCalls, sameCallsApartFromTime);
}

function sameCallsApartFromTime(a: readonly OtherCall[], b: readonly OtherCall[]): boolean {
  return (
    a.length === b.length &&
    a.every((call, i) =>
      (Object.keys(call) as (keyof OtherCall)[]).every(
        (key) => key === 'duration' || Object.is(call[key], b[i][key]),
      ),
    )
  );
}
