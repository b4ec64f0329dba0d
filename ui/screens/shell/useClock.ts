import { useEffect, useState } from 'react';
import { formatClock, msToNextMinute } from './clock';

const MINUTE_MS = 60_000;

/** The status-bar time, set at mount and then on every full minute of the local clock. */
export function useClock(): string {
  const [text, setText] = useState(() => formatClock(new Date()));
  useEffect(() => {
    let everyMinute: ReturnType<typeof setInterval> | undefined;
    const tick = () => setText(formatClock(new Date()));
    const firstFullMinute = setTimeout(() => {
      tick();
      everyMinute = setInterval(tick, MINUTE_MS);
    }, msToNextMinute(new Date()));
    return () => {
      clearTimeout(firstFullMinute);
      clearInterval(everyMinute);
    };
  }, []);
  return text;
}
