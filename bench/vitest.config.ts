import { defineConfig } from 'vitest/config';

// The browser benchmarks, measured in Chromium against the built UI; each bench/ script names its
// own measure file (bench/calls, bench/scale).
export default defineConfig({
  test: {
    root: '.',
    include: ['bench/*.measure.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
