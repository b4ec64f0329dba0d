/** "9:05 AM", "12:00 AM" at midnight, "12:30 PM": 12-hour clock, no leading zero on the hour. */
export function formatClock(now: Date): string {
  const hours = now.getHours();
  const hour12 = hours % 12 === 0 ? 12 : hours % 12;
  const minutes = String(now.getMinutes()).padStart(2, '0');
  return `${hour12}:${minutes} ${hours < 12 ? 'AM' : 'PM'}`;
}

/** Milliseconds until the local clock next shows a new minute. */
export function msToNextMinute(now: Date): number {
  return (60 - now.getSeconds()) * 1000 - now.getMilliseconds();
}
