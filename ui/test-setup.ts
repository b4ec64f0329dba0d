import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

// Every test starts from an empty document and empty storage.
afterEach(() => {
  cleanup();
  localStorage.clear();
});

// jsdom lays nothing out. Scroll areas report a window-sized client area so that virtual lists
// render rows; the rows themselves measure 0 px high, so every row of a test's list is shown.
Object.defineProperties(HTMLElement.prototype, {
  clientWidth: { configurable: true, get: () => 400 },
  clientHeight: { configurable: true, get: () => 800 },
});

// jsdom runs no Web Animations: an animation started by script does nothing, and can be paused,
// played and cancelled.
Element.prototype.animate = function animate() {
  return { cancel() {}, pause() {}, play() {} } as Animation;
};
