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
tray_host_pid=
cleanup() {
  # The harness ends on SIGTERM once WebKit's processes, which write under $work, are gone.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true; fi
  if [ -n "$tray_host_pid" ]; then kill "$tray_host_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- harness output ---" >&2
  cat "$work/out" "$work/err" >&2 || true
  exit 1
}

# Waits up to 120 s for a line of the harness that starts with $1 and prints it.
line_of() {
  for ((i = 0; i < 1200; i++)); do
    if grep -m1 "^$1" "$work/out" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Whether the harness's widget window stands at $1,$2 on the X server.
tab_at() {
  local id geometry
  for id in $(xdotool search --all --onlyvisible --pid "$pid" --name '.*' 2>/dev/null || true); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "widget"$' || continue
    geometry=$(xdotool getwindowgeometry --shell "$id") || return 1
    grep -qx "X=$1" <<<"$geometry" && grep -qx "Y=$2" <<<"$geometry" && return 0
  done
  return 1
}

# Where the harness's widget window stands on the X server, "x y width height" (for a failure's message).
tab_geometry() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$pid" --name '.*' 2>/dev/null || true); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '= "widget"$' || continue
    xdotool getwindowgeometry --shell "$id" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ { printf "%s ", $2 }'
    return
  done
  echo "nowhere (not shown)"
}

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
# The widget's page keeps its face in the page's local storage: it starts as a tab, as after a
# user folded it, so the page and the back end agree on the face from the start (an unfolded card
# would take the press on its drag region and move the window itself).
storage="$XDG_DATA_HOME/com.halvik.quorvel/webview/data/localstorage"
mkdir -p -m 700 "$XDG_DATA_HOME/com.halvik.quorvel" && mkdir -p "$storage"
sqlite3 "$storage/quorvel_localhost_0.localstorage" <<'SQL'
CREATE TABLE ItemTable (key TEXT UNIQUE ON CONFLICT REPLACE, value BLOB NOT NULL ON CONFLICT FAIL);
INSERT INTO ItemTable VALUES ('quorvel.widget-collapsed', x'3100'), ('quorvel.widget-edge', x'74006f007000');
SQL
# A tray host on the session bus, as the desktops the app is made for have: without one the app
# would click its own tray icon a moment after start, at a time of its own choosing.
/usr/bin/python3 "$(dirname "$0")/../support/tray_host.py" >"$work/tray-host.out" 2>"$work/tray-host.err" &
tray_host_pid=$!
for ((i = 0; i < 300; i++)); do grep -qs '^ready$' "$work/tray-host.out" && break; sleep 0.1; done
grep -qs '^ready$' "$work/tray-host.out" || fail "the tests' tray host did not start"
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
  sleep 0.05  # the pace of a hand; where the tab ends is checked below
done
# The button goes up once the tab has followed the pointer to the left side (84 × 268, centred on
# the pointer's height 600), however long the harness takes to catch up.
for ((i = 0; i < 600; i++)); do tab_at 0 466 && break; sleep 0.1; done
tab_at 0 466 || fail "the tab did not follow the pointer to the left side: it stands at $(tab_geometry)"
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
