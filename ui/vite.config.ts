import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// Relative asset paths: the page loads the same from quorvel://localhost/ and from a plain
// http://127.0.0.1:PORT/ test server.
export default defineConfig({
  base: "./",
  plugins: [react()],
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsDir: "assets",
  },
});
