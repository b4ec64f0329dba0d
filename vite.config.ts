import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The UI lives in ui/; its build output in dist/ is what the host embeds.
export default defineConfig({
  root: 'ui',
  publicDir: 'public',
  plugins: [react()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    target: 'es2022',
    assetsInlineLimit: 0,
  },
  server: { port: 5173, strictPort: true, host: '127.0.0.1' },
  test: {
    root: '.',
    include: ['ui/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['ui/test-setup.ts'],
  },
});
