/**
 * Whether `candidate` is a later version than `current`. Versions are decimal numbers separated
 * by ".", optionally after one lower-case "v"; a piece that is not a number, or is missing,
 * counts as 0.
 */
export function isNewerVersion(candidate: string, current: string): boolean {
  const a = versionPieces(candidate);
  const b = versionPieces(current);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}

function versionPieces(version: string): number[] {
  return version
    .replace(/^v/, '')
    .split('.')
    .map((piece) => (/^\d+$/.test(piece) ? Number(piece) : 0));
}
