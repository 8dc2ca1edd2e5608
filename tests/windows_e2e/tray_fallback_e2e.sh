#!/usr/bin/env bash
# End to end on a real X server and a session bus with no tray host (no StatusNotifierWatcher),
# through windows_harness: a moment after start the app clicks its own tray icon, once, so that a
# desktop without a notification area still gets a window; with no session that is the sign-in
# window, which shows, centred. A screenshot of it goes to the folder given as $2.
# Usage: tray_fallback_e2e.sh path/to/windows_e2e_harness screenshot-folder
set -euo pipefail

harness=$(readlink -f "$1")
shots=$(mkdir -p "$2" && readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QUORVEL_E2E_INSIDE:-}" ]; then
  export QUORVEL_E2E_INSIDE=1
  exec bash "$here/../support/xvfb_run.sh" --screen 1280x1024x24 dbus-run-session -- bash "$0" "$harness" "$shots"
fi

work=$(mktemp -d)
pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  remove_work
}
trap cleanup EXIT

source "$here/../e2e/common.sh"
source "$here/harness.sh"
fail() {
  echo "FAIL: $*" >&2
  cat "$work/out" "$work"/*.log >&2 || true
  exit 1
}

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"

watchers() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
    org.kde.StatusNotifierWatcher
}
[ "$(watchers)" = "(false,)" ] || fail "a tray host is on the test's bus"

rm -f "$work/in" && mkfifo "$work/in"
"$harness" <"$work/in" >"$work/out" 2>>"$work/harness.log" &
pid=$!
exec 3>"$work/in"
# The harness says ready once the click has come.
line_after 1200 0 '^ready$' >/dev/null || fail "the windows never came up, or the tray icon was never clicked"

clicks=$(grep -c '^tray click left up$' "$work/out" || true)
[ "$clicks" = 1 ] || fail "the tray icon was clicked $clicks times"
[ "$(grep -c '^tray click' "$work/out")" = 2 ] || fail "other tray events: $(grep '^tray click' "$work/out")"
# As a left click does without a session: the sign-in window comes up.
click_line=$(grep -n -m1 '^tray click left up$' "$work/out" | cut -d: -f1)
line_after 100 "$click_line" '^window login show$' >/dev/null || fail "the click did not bring up the sign-in window"
login_visible() { [ "$(where login | cut -d' ' -f5)" = 1 ]; }
wait_for 100 login_visible || fail "the sign-in window is not visible"
read -r x y w h _ < <(where login)
[ $((x + w / 2 - 640)) -le 1 ] && [ $((640 - x - w / 2)) -le 1 ] || fail "the sign-in window is not centred: $x $y $w $h"
# The picture once the page has its form and the window has done drawing: more than its empty black
# (a picture of one colour compresses to well under a kilobyte), and the same twice running.
form_there() { [ "$(field_value login 'input[type=email]')" != null ]; }
wait_for 300 form_there || fail "the sign-in page never made its form"
drawn() {
  [ -f "$shots/tray-fallback-login.png" ] && mv "$shots/tray-fallback-login.png" "$work/before.png"
  shot login tray-fallback-login.png
  [ "$(stat -c %s "$shots/tray-fallback-login.png")" -gt 4000 ] && cmp -s "$work/before.png" "$shots/tray-fallback-login.png"
}
rm -f "$shots/tray-fallback-login.png"
wait_for 100 drawn || fail "the sign-in window was never drawn"

send quit
exec 3>&-
wait "$pid" || fail "the harness ended with an error"
pid=
[ "$(grep -c '^tray click left up$' "$work/out")" = 1 ] || fail "the tray icon was clicked again"
echo "ok: with no tray host the app clicked its tray icon once and the sign-in window came up"
