#!/usr/bin/env bash
# End to end on a real X server and session bus: the app starts with its six windows hidden, a left
# click on the tray item (StatusNotifierItem.Activate) brings up the sign-in window because there is
# no session yet, and the tray menu's quit item ends the process with exit code 0.
# Usage: tray_login_quit.sh path/to/quorvel
set -euo pipefail

app=$(readlink -f "$1")
if [ -z "${QUORVEL_E2E_INSIDE:-}" ]; then
  export QUORVEL_E2E_INSIDE=1
  exec bash "$(dirname "$0")/../support/xvfb_run.sh" dbus-run-session -- bash "$0" "$app"
fi

work=$(mktemp -d)
app_pid=
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- app output ---" >&2
  cat "$work/app.log" >&2 || true
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
"$app" >"$work/app.log" 2>&1 &
app_pid=$!

item="org.kde.StatusNotifierItem-$app_pid-1"
has_item() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner "$item" |
    grep -q true
}
wait_for 600 has_item || fail "the tray item $item never appeared on the session bus"

# The labels of the app's windows that are mapped now, one per line.
visible_labels() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$app_pid" --name '.*' 2>/dev/null || true); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | sed -n 's/^WM_WINDOW_ROLE(STRING) = "\(.*\)"$/\1/p'
  done | sort -u
}
all_labels() {
  local id
  for id in $(xdotool search --all --pid "$app_pid" --name '.*' 2>/dev/null || true); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | sed -n 's/^WM_WINDOW_ROLE(STRING) = "\(.*\)"$/\1/p'
  done | sort -u | tr '\n' ' '
}

# Right after start-up all six windows exist and none is visible.
has_six() { [ "$(all_labels)" = "alarm detail login main quickadd widget " ]; }
wait_for 100 has_six || fail "the six windows are not all there: $(all_labels)"
[ -z "$(visible_labels)" ] || fail "windows visible before any click: $(visible_labels)"

gdbus call --session -d "$item" -o /StatusNotifierItem -m org.kde.StatusNotifierItem.Activate -- 10 10 >/dev/null ||
  fail "Activate was refused"
login_shown() { [ "$(visible_labels)" = "login" ]; }
wait_for 200 login_shown || fail "after a left click the visible windows are '$(visible_labels)', not the sign-in window"

# The six views share one web process.
web_processes=$(ps -o comm= --ppid "$app_pid" | grep -c '^WebKitWebProces' || true)
[ "$web_processes" -eq 1 ] || fail "$web_processes web processes for the six views"

layout=$(gdbus call --session -d "$item" -o /MenuBar -m com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
quit_id=$(sed -n "s/.*<(\([0-9]*\), {'label': <'Salir'>.*/\1/p" <<<"$layout")
[ -n "$quit_id" ] || fail "no quit item in the menu: $layout"
for text in Mostrar 'Mostrar widget'; do
  grep -q "'label': <'$text'>" <<<"$layout" || fail "no item '$text' in the menu: $layout"
done

gdbus call --session -d "$item" -o /MenuBar -m com.canonical.dbusmenu.Event -- "$quit_id" clicked '<0>' 0 >/dev/null ||
  true  # the process may end before the reply
ended() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_for 200 ended || fail "the process still runs after the quit item"
set +e
wait "$app_pid"
code=$?
set -e
app_pid=
[ "$code" -eq 0 ] || fail "the process ended with code $code"
echo "ok: tray click showed the sign-in window; quit ended the process with code 0"
