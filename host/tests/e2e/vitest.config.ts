import { defineConfig } from 'vitest/config';

// The real desktop host on a virtual display (scripts/suites/30-host-e2e). One host at a time.
export default defineConfig({
  test: {
    root: '.',
    include: ['host/tests/e2e/**/*.e2e.ts'],
    environment: 'node',
    setupFiles: ['host/tests/e2e/setup.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
