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
