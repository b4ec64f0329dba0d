import type { HostKind } from './hostKind';

/**
 * The download keys of `platforms`: "windows-x86_64" (the Windows installer), "android" (the mobile
 * package) and "linux-x86_64", ours for the Linux desktop host: the address of its download (a
 * package or a page that offers one). A Linux host without its own entry is sent to the update
 * site (the base address), never to the Windows installer.
 */
export type PlatformKey = 'windows-x86_64' | 'linux-x86_64' | 'android';

/** The document the update server serves at "/update.json"; members not listed are ignored. */
export interface UpdateManifest {
  version: string;
  notes?: string;
  platforms?: Partial<Record<PlatformKey, { url?: string }>>;
}

/** What a manifest offers, read and defaulted. */
export interface UpdateOffer {
  version: string;
  notes: string;
  platforms: UpdateManifest['platforms'];
}

export const DEFAULT_NOTES = 'Bug fixes and performance improvements.';

/** The page's own manifest request; the time query keeps every answer out of caches. */
export function pageManifestUrl(base: string, nowMs: number): string {
  return `${base}/update.json?t=${nowMs}`;
}

/**
 * Reads a parsed manifest. Gives null when it names no version (nothing to offer) and throws when
 * it is not a JSON object or its `version` is not text.
 */
export function readManifest(manifest: unknown): UpdateOffer | null {
  if (typeof manifest !== 'object' || manifest === null || Array.isArray(manifest)) {
    throw new TypeError(`Update manifest is not an object: ${JSON.stringify(manifest)}`);
  }
  const { version, notes, platforms } = manifest as Record<string, unknown>;
  if (version === undefined) return null;
  if (typeof version !== 'string') {
    throw new TypeError(`Update manifest version is not text: ${JSON.stringify(version)}`);
  }
  return {
    version,
    notes: typeof notes === 'string' && notes !== '' ? notes : DEFAULT_NOTES,
    platforms: isObject(platforms) ? platforms : undefined,
  };
}

/**
 * The address offered for download to this kind of host. A desktop host names its platform key;
 * one that names none is the Windows host.
 */
export function downloadAddress(
  kind: HostKind,
  platforms: UpdateManifest['platforms'],
  base: string,
  desktopPlatform: string = 'windows-x86_64',
): string {
  switch (kind) {
    case 'desktop':
      if (desktopPlatform === 'linux-x86_64') return platformUrl(platforms, 'linux-x86_64') || base;
      return platformUrl(platforms, 'windows-x86_64') || `${base}/downloads/Talvera-Setup.exe`;
    case 'android':
      return platformUrl(platforms, 'android') || `${base}/downloads/Talvera.apk`;
    case 'web':
      return base;
  }
}

function platformUrl(platforms: UpdateManifest['platforms'], key: PlatformKey): string {
  const entry: unknown = platforms?.[key];
  const url = isObject(entry) ? entry.url : undefined;
  return typeof url === 'string' ? url : '';
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}
