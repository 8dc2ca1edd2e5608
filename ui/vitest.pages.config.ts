import { defineConfig } from "vitest/config";

// The pages in headless Chromium, against a built front end (QUORVEL_UI_DIST, else ui/dist).
export default defineConfig({
  test: {
    include: ["tests/pages/**/*.test.ts"],
    environment: "node",
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
