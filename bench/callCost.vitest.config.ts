import { defineConfig } from 'vitest/config';

// The call cost benchmark: the desktop host and a far end through the local PBX (bench/call-cost).
export default defineConfig({
  test: {
    root: '.',
    include: ['bench/callCost.measure.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
});
