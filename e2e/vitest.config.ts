import { defineConfig } from 'vitest/config';

// Browser journeys against the built UI, the local PBX and the test servers (scripts/suites/browser-e2e).
export default defineConfig({
  test: {
    root: '.',
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
