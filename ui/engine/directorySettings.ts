import {
  DEFAULT_DIRECTORY_CONFIG,
  directoryConfigFrom,
  directoryConfigProblem,
  type DirectoryConfig,
} from './directoryConfig';
import { hostBridge, invokeHost } from './host';
import { StorageKeys, readText } from './storage';

/**
 * The directory's stored settings, kept with the app's other settings, and its bind password,
 * kept by the host's secret store. Listeners hear of every saved change, so cached answers of the
 * former server are dropped.
 */
export class DirectorySettings {
  private readonly listeners = new Set<() => void>();
  private cached: { text: string | null; config: DirectoryConfig } | undefined;

  /** `store` writes a value and tells the user when it could not; false then. */
  constructor(
    private readonly store: (key: string, value: string) => boolean,
    private readonly report: (text: string) => void,
  ) {}

  /** Whether this phone can reach a directory at all: only the desktop host speaks LDAP. */
  supported = (): boolean => hostBridge() !== undefined;

  /** The stored settings; unreadable ones count as none, so the directory is off. */
  config = (): DirectoryConfig => {
    const text = readText(StorageKeys.directory);
    if (this.cached?.text === text) return this.cached.config;
    let config = DEFAULT_DIRECTORY_CONFIG;
    if (text !== null) {
      try {
        config = directoryConfigFrom(JSON.parse(text));
      } catch (error) {
        console.warn('Talvera: The stored directory settings are unusable:', error);
      }
    }
    this.cached = { text, config };
    return config;
  };

  /** Stores settings that pass the checks; false, with the user told why, otherwise. */
  save(config: DirectoryConfig): boolean {
    const problem = directoryConfigProblem(config);
    if (problem) {
      this.report(problem);
      return false;
    }
    if (!this.store(StorageKeys.directory, JSON.stringify(config))) return false;
    for (const listener of [...this.listeners]) listener();
    return true;
  }

  /** Hands the bind password to the host's secret store (empty removes it). */
  async savePassword(password: string): Promise<boolean> {
    try {
      await invokeHost('save_directory_password', { password });
      for (const listener of [...this.listeners]) listener();
      return true;
    } catch (error) {
      this.report(`The directory password could not be saved: ${String(error)}`);
      return false;
    }
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };
}
