import { defineConfig } from 'vitest/config'
import vue from '@vitejs/plugin-vue'
import { fileURLToPath, URL } from 'node:url'

// The host serves the build from its asset table, at the root of its origin in both modes.
export default defineConfig({
  base: '/',
  plugins: [vue()],
  resolve: {
    alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) },
  },
  // `npm run dev`: the bridge goes on to a quorvex running in browser mode at QUORVEX_HOST, which
  // accepts only its own Origin (the page still needs the host's token in its address).
  server: process.env.QUORVEX_HOST
    ? { proxy: { '/__bridge': { target: process.env.QUORVEX_HOST, ws: true, changeOrigin: true, rewriteWsOrigin: true } } }
    : {},
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.ts', 'tests/unit/**/*.test.ts'],
  },
})
