import { hostBridge } from '../engine/host';
import { buildSettings } from '../settings';
import { hostKind } from './hostKind';
import { downloadAddress, pageManifestUrl, readManifest } from './manifest';
import { isNewerVersion } from './version';

/** Time between two checks after the first one. */
export const CHECK_INTERVAL_MS = 1_200_000;

/** What the update checker publishes. */
export interface UpdateState {
  currentVersion: string;
  updateAvailable: boolean;
  serverVersion: string;
  updateNotes: string;
  downloadUrl: string;
}

/**
 * Finds newer versions on the update server and hands their download to the system. Failures are
 * only logged: the user sees an offer or nothing.
 */
export class UpdateChecker {
  private snapshot: UpdateState;
  private readonly listeners = new Set<() => void>();

  constructor(
    private readonly base: string = buildSettings.updateServerBase,
    currentVersion: string = buildSettings.version,
  ) {
    this.snapshot = {
      currentVersion,
      updateAvailable: false,
      serverVersion: '',
      updateNotes: '',
      downloadUrl: '',
    };
  }

  get state(): UpdateState {
    return this.snapshot;
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Checks now and then every CHECK_INTERVAL_MS; the returned function stops the schedule. */
  start(): () => void {
    void this.check();
    const timer = setInterval(() => void this.check(), CHECK_INTERVAL_MS);
    return () => clearInterval(timer);
  }

  /**
   * One check. Overlapping checks are fine: each one that finds a newer version writes its own
   * result, and one that does not leaves an earlier offer standing.
   */
  check = async (): Promise<void> => {
    const kind = hostKind();
    try {
      const manifest = await this.fetchManifest();
      if (manifest === undefined) return;
      const offer = readManifest(manifest);
      if (!offer || !isNewerVersion(offer.version, this.snapshot.currentVersion)) return;
      this.update({
        serverVersion: offer.version,
        updateNotes: offer.notes,
        downloadUrl: downloadAddress(kind, offer.platforms, this.base, hostBridge()?.platform),
        updateAvailable: true,
      });
    } catch (error) {
      console.warn('Unable to reach auto-update server:', error);
    }
  };

  /** Opens the download; the offer stays until it is dismissed. */
  performUpdate = async (): Promise<void> => {
    const url = this.snapshot.downloadUrl;
    const kind = hostKind();
    if (kind === 'web') {
      window.location.reload();
      return;
    }
    const bridge = hostBridge();
    if (kind === 'desktop' && bridge) {
      try {
        await bridge.core.invoke('open_url', { url });
        return;
      } catch (error) {
        console.error(
          "Opening the download address through the host's open_url command failed:",
          error,
        );
      }
    }
    openInNewWindow(url);
  };

  dismissUpdate = (): void => {
    this.update({ updateAvailable: false });
  };

  /**
   * The parsed manifest: from the desktop host's own HTTP client when there is one, else (or when
   * that fails) from the page's fetch. Undefined when the server answered outside 2xx.
   */
  private async fetchManifest(): Promise<unknown> {
    const bridge = hostBridge();
    if (bridge) {
      try {
        return JSON.parse((await bridge.core.invoke('fetch_update_manifest', {})) as string);
      } catch (error) {
        console.warn('Native fetch failed, using browser fallback:', error);
      }
    }
    const response = await fetch(pageManifestUrl(this.base, Date.now()));
    if (!response.ok) return undefined;
    return JSON.parse(await response.text());
  }

  private update(changes: Partial<UpdateState>): void {
    this.snapshot = { ...this.snapshot, ...changes };
    for (const listener of [...this.listeners]) listener();
  }
}

/**
 * The browser-window fallback. A manifest names the address, so only web addresses are handed on:
 * anything else (file:, custom schemes) could start a local program.
 */
function openInNewWindow(url: string): void {
  if (!/^https?:\/\//i.test(url)) {
    console.error('Not opening the download address, it is not an http(s) address:', url);
    return;
  }
  window.open(url, '_blank');
}
