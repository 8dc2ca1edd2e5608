#!/usr/bin/env bash
# Builds the fuzz targets (tests/fuzz) with clang and libFuzzer into build-fuzz/ and runs each for a
# bounded time, starting from its seeds, the inputs that once broke it and what earlier runs found.
#   FUZZ_SECONDS=60   seconds per target
#   FUZZ_TARGETS="json ical"   only these targets (all by default)
#   FUZZ_JOBS=N       build with N jobs (all cores by default)
#   --seeds-only      start from the seeds and the kept regressions alone, and keep nothing found
#                     (make test runs this for a few seconds a target)
# What a run finds is kept in build-fuzz/corpus/<target>/; an input that breaks a target is written
# to build-fuzz/crashes/<target>/ (crash-…, leak-…, timeout-…, oom-…). Once fixed, copy it to
# tests/fuzz/regressions/<target>/, where the normal suite replays it. The exit status is 1 when any
# target broke.
set -euo pipefail
cd "$(dirname "$0")/.."

seeds_only=
if [ "${1:-}" = "--seeds-only" ]; then
  seeds_only=1
fi
seconds=${FUZZ_SECONDS:-60}
all_targets=(json records ical imap_response folder_names intake)
read -r -a targets <<<"${FUZZ_TARGETS:-${all_targets[*]}}"

if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON \
    -DQUORVEL_BENCH=OFF -DQUORVEL_UI_TESTS=OFF >/dev/null
fi
cmake --build build-fuzz --parallel "${FUZZ_JOBS:-$(nproc)}" --target fuzz_targets >/dev/null

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
broken=()
for t in "${targets[@]}"; do
  program=build-fuzz/tests/fuzz/fuzz_$t
  [ -x "$program" ] || { echo "fuzz: no target $t" >&2; exit 2; }
  crashes=build-fuzz/crashes/$t
  mkdir -p "$crashes"
  if [ -n "$seeds_only" ]; then
    corpus=$scratch/$t
  else
    corpus=build-fuzz/corpus/$t
  fi
  mkdir -p "$corpus"
  inputs=()
  for dir in tests/fuzz/seeds/"$t" tests/fuzz/regressions/"$t"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  [ "$t" = ical ] && inputs+=(tests/fixtures/ics)
  echo "fuzz: $t for ${seconds} s"
  # New inputs go to the first folder; the others are only read.
  if ! "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$crashes/" "$corpus" "${inputs[@]}" >"$scratch/$t.log" 2>&1; then
    broken+=("$t")
    tail -n 60 "$scratch/$t.log" >&2
  else
    grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$scratch/$t.log" | tail -n 2 || true
  fi
done

if [ ${#broken[@]} -gt 0 ]; then
  echo "fuzz: broken targets: ${broken[*]}; their inputs are in build-fuzz/crashes/" >&2
  exit 1
fi
echo "fuzz: no target broke"
