#!/usr/bin/env bash
# Runs every test: the C++ suites, the front-end suites and the end-to-end tests (all registered with
# ctest), then the C++ suites once more under AddressSanitizer and UndefinedBehaviorSanitizer, and last
# each fuzz target for a few seconds from its seeds (TEST_FUZZ_SECONDS, 5; `make fuzz` runs them
# longer). The two ctest runs happen under different time zones: no test may lean on the machine's zone.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

TZ=Europe/Madrid ctest --test-dir build --output-on-failure --parallel "$jobs" --timeout 900

bash scripts/build.sh build-asan -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF -DQUORVEL_UI_TESTS=OFF
TZ=America/Sao_Paulo ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 900 -LE no-sanitize

FUZZ_SECONDS=${TEST_FUZZ_SECONDS:-5} bash scripts/fuzz.sh --seeds-only
