import { defineConfig } from "vitest/config";

// The day rules work on local calendar dates: the unit tests run in a zone with daylight-saving time.
process.env.TZ = "Europe/Madrid";

export default defineConfig({
  test: {
    include: ["tests/unit/**/*.test.ts", "tests/unit/**/*.test.tsx"],
    environment: "node",
  },
});
