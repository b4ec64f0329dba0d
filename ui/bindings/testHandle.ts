import type { PhoneEngine } from '../engine/phoneEngine';

declare global {
  interface Window {
    __talveraEngine?: PhoneEngine;
  }
}

/**
 * Browser tests drive the engine directly while the screens are young: a page opened with
 * "?engine-test-handle" in its address gets the running engine as `window.__talveraEngine`.
 * Without that flag (the desktop host always loads the plain address) nothing is exposed.
 */
export function exposeForTests(engine: PhoneEngine): () => void {
  if (!new URLSearchParams(window.location.search).has('engine-test-handle')) return () => {};
  window.__talveraEngine = engine;
  return () => {
    if (window.__talveraEngine === engine) delete window.__talveraEngine;
  };
}
