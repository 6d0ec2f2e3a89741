/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";

export default defineConfig({
  plugins: [react(), tailwindcss()],
  envDir: "settings",
  resolve: {
    alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The host embeds dist file by file: keep the logo a file of its own (the avatar
    // names it) and let small library images ride inside the style sheet.
    assetsInlineLimit: (file) => (file.endsWith("/src/assets/icon.png") ? false : undefined),
    chunkSizeWarningLimit: 4096,
    sourcemap: false,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/test/setup.ts"],
    css: false,
    restoreMocks: true,
    // The screen tests render whole screens in jsdom; on a machine busy with other builds
    // one can take several times the 5 s default without anything being wrong.
    testTimeout: 30_000,
  },
});
