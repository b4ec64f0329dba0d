import { defineConfig } from 'vitest/config';

// The call benchmarks: measured in Chromium against the built UI and the local PBX (bench/calls).
export default defineConfig({
  test: {
    root: '.',
    include: ['bench/callSetup.measure.ts', 'bench/callFaults.measure.ts'],
    environment: 'node',
    testTimeout: 300_000,
    hookTimeout: 120_000,
  },
});
