import { defineConfig } from "vitest/config";

// The page suite against a built front end (QUORVEL_UI_DIST, else ui/dist), in the engine that
// QUORVEL_PAGE_ENGINE names: "chromium" (the default) or "webkit". Each file starts a browser of its
// own (its own profile, driver port and server), so a few files run side by side. The time limits
// are bounds for a machine busy with other work, where starting a browser alone can take a minute.
export default defineConfig({
  test: {
    include: ["tests/pages/**/*.test.ts"],
    environment: "node",
    testTimeout: 180_000,
    hookTimeout: 180_000,
    fileParallelism: true,
    maxWorkers: 3,
  },
});
