import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { desktopEngineCheck } from './ui/tooling/desktopEngineCheck.ts';

// The UI lives in ui/; its build output in dist/ is what the host embeds.
export default defineConfig({
  root: 'ui',
  publicDir: 'public',
  plugins: [react(), desktopEngineCheck()],
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    // The desktop host's Qt WebEngine 6.4 is Chromium 102: syntax newer than that is lowered;
    // what cannot be (APIs, CSS behind var()) is kept out by hand and checked after the build.
    target: 'chrome102',
    cssTarget: 'chrome102',
    assetsInlineLimit: 0,
    rolldownOptions: {
      output: {
        // Libraries in a chunk of their own, which changes less often than the app; the QR scanner
        // stays in its lazily loaded chunk.
        codeSplitting: {
          groups: [{ name: 'vendor', test: /node_modules[\\/](?!html5-qrcode)/ }],
        },
      },
    },
  },
  server: { port: 5173, strictPort: true, host: '127.0.0.1' },
  test: {
    root: '.',
    include: ['ui/**/*.test.{ts,tsx}'],
    environment: 'jsdom',
    setupFiles: ['ui/test-setup.ts'],
  },
});
