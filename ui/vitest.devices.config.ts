import { defineConfig } from "vitest/config";

// The devices that the end-to-end tests of the real app drive beside it (tests/devices), each a
// page suite against a built front end (QUORVEL_UI_DIST, else ui/dist), in Chromium. Never part of
// the page suite: an end-to-end script runs one of them by name once the app is up.
export default defineConfig({
  test: {
    include: ["tests/devices/**/*.device.ts"],
    environment: "node",
    testTimeout: 300_000,
    hookTimeout: 180_000,
  },
});
