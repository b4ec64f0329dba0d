/** Talk time for the history: "45s", "2m 0s"; nothing for an absent or zero duration. */
export function formatCallDuration(seconds?: number): string {
  if (!seconds) return '';
  const minutes = Math.floor(seconds / 60);
  const rest = seconds % 60;
  return minutes > 0 ? `${minutes}m ${rest}s` : `${rest}s`;
}

/**
 * The name to offer when a history entry is saved as a contact: nothing for the engine's
 * "Unknown…" placeholders or a name that is only the number's digits.
 */
export function suggestedContactName(storedName?: string): string {
  if (!storedName) return '';
  if (/^\d+$/.test(storedName) || storedName.toLowerCase().includes('unknown')) return '';
  return storedName;
}
