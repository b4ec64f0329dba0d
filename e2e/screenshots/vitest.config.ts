import { defineConfig } from 'vitest/config';

// Screenshots of the shell and its screens; run through ./e2e/screenshots/run, not a test suite.
export default defineConfig({
  test: {
    root: '.',
    include: ['e2e/screenshots/**/*.shots.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
