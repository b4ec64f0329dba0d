/** A short buzz where the platform offers the Vibration API; silently nothing elsewhere. */
export function vibrate(ms: number) {
  if (typeof navigator.vibrate === 'function') navigator.vibrate(ms);
}
