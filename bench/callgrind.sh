#!/usr/bin/env bash
# Instruction counts of a bench's cases under callgrind, only inside its function `measured_case`
# (input building and a first run that warms the case are left out), with the ratio of each case to its figure's first.
#
#   bash bench/callgrind.sh BENCH [FIGURE...]
#
# BENCH is a bench program with --cases (one figure per line: the case, then its peers) and
# --once CASE (one run, printing "CASE: N UNIT"). Prints instructions per unit; FIGURE picks the
# figures by their first case (all without).
set -euo pipefail
bench=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%-28s %14s %10s\n' case "Ir per unit" "/ first"
"$bench" --cases | while read -r -a cases; do
  if [ $# -gt 0 ] && [[ " $* " != *" ${cases[0]} "* ]]; then continue; fi
  first=
  for c in "${cases[@]}"; do
    out="$work/$c.out"
    line=$(valgrind --tool=callgrind --toggle-collect='*measured_case*' --callgrind-out-file="$out" "$bench" --once "$c" 2>/dev/null)
    units=${line#*: }
    units=${units%% *}
    unit=${line##* }
    ir=$(awk '/^summary:/ {print $2}' "$out")
    per=$(awk -v a="$ir" -v b="$units" 'BEGIN { printf "%.1f", a / b }')
    [ -z "$first" ] && first=$per
    printf '%-28s %14s %9.2fx  (%s Ir for %s %s)\n' "$c" "$per" "$(awk -v a="$per" -v b="$first" 'BEGIN { print a / b }')" "$ir" "$units" "$unit"
  done
done
