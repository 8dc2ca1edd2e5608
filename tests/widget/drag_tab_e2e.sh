#!/usr/bin/env bash
# End to end on a real X server: the widget is shown as a tab at the top of the screen; xdotool
# presses the left button on it and drags it down to the left side; the tab follows, turns into the
# side tab at the left edge, and the drag answers "left".
# Usage: drag_tab_e2e.sh path/to/widget_drag_harness
set -euo pipefail

harness=$(readlink -f "$1")
if [ -z "${QUORVEL_E2E_INSIDE:-}" ]; then
  export QUORVEL_E2E_INSIDE=1
  exec bash "$(dirname "$0")/../support/xvfb_run.sh" dbus-run-session -- bash "$0" "$harness"
fi

work=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- harness output ---" >&2
  cat "$work/out" "$work/err" >&2 || true
  exit 1
}

# Waits up to 30 s for a line of the harness that starts with $1 and prints it.
line_of() {
  for ((i = 0; i < 300; i++)); do
    if grep -m1 "^$1" "$work/out" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
"$harness" >"$work/out" 2>"$work/err" &
pid=$!

read -r _ x y w h < <(line_of ready) || fail "the widget was never shown"
[ "$y" -eq 0 ] && [ "$w" -eq 268 ] && [ "$h" -eq 76 ] || fail "the tab is not at the top: $x $y $w $h"

# Press on the tab's middle, then move down and to the left in steps: the tab stays at the top until
# the left side is 48 px nearer than the top, then jumps to the left side.
px=$((x + w / 2))
py=$((y + h / 2))
xdotool mousemove "$px" "$py"
xdotool mousedown 1
line_of pressed >/dev/null || fail "the harness did not see the button go down"
for step in $(seq 1 20); do
  xdotool mousemove $((px + (20 - px) * step / 20)) $((py + (600 - py) * step / 20))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1

read -r _ edge < <(line_of drag) || fail "the drag never ended"
[ "$edge" = "left" ] || fail "the drag answered '$edge'"
read -r _ x y w h < <(line_of at) || fail "no final place"
# At the left side, 84 × 268, centred on the pointer's height 600.
[ "$x" -eq 0 ] && [ "$y" -eq 466 ] && [ "$w" -eq 84 ] && [ "$h" -eq 268 ] || fail "the tab ended at $x $y $w $h"
wait "$pid" || fail "the harness ended with an error"
pid=
cat "$work/out"
echo "ok: the tab followed the drag from the top to the left edge"
