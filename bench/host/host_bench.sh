#!/usr/bin/env bash
# The host figure: instructions per byte of one update_reminders line of 9.4 MB of the front end's
# tasks through quorvel-host, counted by callgrind only while the host reads and answers lines
# (--toggle-collect on LineReader::next and Host::handle_line), less the same host given an empty
# task list; beside it, in the same run, the same argument read in process by our reader, by
# simdjson and by nlohmann-json filling the same records (bench/json's front-9mb-tasks-read cases).
#
#   bash bench/host/host_bench.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build=${1:-build}
host=$build/quorvel-host
json=$build/bench/json/json_bench
for program in "$host" "$json"; do
  [ -x "$program" ] || { echo "missing $program: build first (bash scripts/build.sh $build)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$json" --args front-9mb-tasks-read > "$work/args.json"
{ printf 'update_reminders '; cat "$work/args.json"; printf '\n.quit\n'; } > "$work/full.txt"
printf '%s\n.quit\n' 'update_reminders {"tasks":[],"settings":{"workDays":[1,2,3,4,5],"workStart":"08:00"},"meetingsDone":[]}' \
  > "$work/empty.txt"
bytes=$(($(wc -c < "$work/full.txt") - $(wc -c < "$work/empty.txt")))

# Instructions of one host run on the lines of $1.txt; the line must be answered ok.
host_ir() {
  mkdir -p "$work/data-$1"
  valgrind --tool=callgrind --toggle-collect='*LineReader::next*' --toggle-collect='*Host::handle_line*' \
    --callgrind-out-file="$work/$1.out" "$host" --data "$work/data-$1" < "$work/$1.txt" > "$work/$1.log" 2>/dev/null
  grep -q '^ok null$' "$work/$1.log" || { echo "the host did not answer ok:" >&2; head -c 300 "$work/$1.log" >&2; exit 1; }
  awk '/^summary:/ {print $2}' "$work/$1.out"
}

# Instructions of one in-process case of bench/json, inside its measured_case only.
json_ir() {
  valgrind --tool=callgrind --toggle-collect='*measured_case*' --callgrind-out-file="$work/$1.out" \
    "$json" --once "$1" > /dev/null 2>&1
  awk '/^summary:/ {print $2}' "$work/$1.out"
}

full=$(host_ir full)
empty=$(host_ir empty)
ours=$(json_ir front-9mb-tasks-read)
nlohmann=$(json_ir front-9mb-tasks-read-nlohmann)
simdjson=$(json_ir front-9mb-tasks-read-simdjson)
json_bytes=$(wc -c < "$work/args.json")
per() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", a / b }'; }
host_per=$(per $((full - empty)) "$bytes")
ours_per=$(per "$ours" "$json_bytes")
nlohmann_per=$(per "$nlohmann" "$json_bytes")
simdjson_per=$(per "$simdjson" "$json_bytes")
printf 'host, update_reminders of %s bytes: %s Ir/byte end to end (%s Ir, less %s Ir for an empty list; goal <= 50)\n' \
  "$bytes" "$host_per" "$full" "$empty"
printf '  in process, our reader:    %6s Ir/byte  (%sx the host'"'"'s)\n' "$ours_per" "$(per "$ours_per" "$host_per")"
printf '  in process, simdjson:      %6s Ir/byte  (%sx the host'"'"'s; goal: the host at most simdjson)\n' "$simdjson_per" "$(per "$simdjson_per" "$host_per")"
printf '  in process, nlohmann-json: %6s Ir/byte  (%sx the host'"'"'s)\n' "$nlohmann_per" "$(per "$nlohmann_per" "$host_per")"
