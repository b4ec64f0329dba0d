// Typed access to the desktop host's bridge (see host/BRIDGE.md). In a plain browser there is none.

export interface HostWindow {
  label: string;
  show(): Promise<void>;
  unminimize(): Promise<void>;
  setFocus(): Promise<void>;
  setAlwaysOnTop(on: boolean): Promise<void>;
  /** Any other operation by name; the host refuses all but the four above. */
  request?(op: string, args?: object): Promise<void>;
}

/** A message the host sends on its own, such as a calling link handed to the phone. */
export type HostEventListener = (event: string, args: Record<string, unknown>) => void;

export interface HostBridge {
  kind: 'desktop';
  /** The host's download key in the update manifest ("linux-x86_64"); none for the Windows host. */
  platform?: string;
  core: { invoke(cmd: string, args?: object): Promise<unknown> };
  window: { getCurrent(): HostWindow };
  /** The host's events; `listen` returns the function that stops listening. */
  events?: { listen(listener: HostEventListener): () => void };
}

declare global {
  interface Window {
    __TALVERA_HOST__?: HostBridge;
  }
}

export function hostBridge(): HostBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__TALVERA_HOST__;
}

/** Calls a host command; rejects with the host's failure text, or when there is no host. */
export async function invokeHost<T>(cmd: string, args?: object): Promise<T> {
  const bridge = hostBridge();
  if (!bridge) throw new Error('No desktop host');
  return (await bridge.core.invoke(cmd, args)) as T;
}

/** Runs a host command whose failure only the log needs to know of. */
export function tellHost(cmd: string, args: object): void {
  invokeHost(cmd, args).catch((error: unknown) =>
    console.error(`SIP Context: The host command ${cmd} failed:`, error),
  );
}

/** Listens to the host's events; nothing happens without a host. Returns the stop function. */
export function listenToHost(listener: HostEventListener): () => void {
  return hostBridge()?.events?.listen(listener) ?? (() => undefined);
}
