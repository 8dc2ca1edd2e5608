import { defineConfig } from "vitest/config";

// Benchmarks of the front end's rules under bench/ui (`make bench-ui`); never part of `make test`.
process.env.TZ = "Europe/Madrid";

export default defineConfig({
  test: {
    environment: "node",
    benchmark: { include: ["../bench/ui/**/*.bench.ts"] },
  },
});
