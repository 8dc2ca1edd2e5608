#!/usr/bin/env bash
# End to end on a real X server and session bus: the app starts with its six windows, of which only
# the sign-in window shows since there is no session yet; a left click on the tray item
# (StatusNotifierItem.Activate) keeps it up, every window's class is the desktop entry's, and the tray
# menu's quit item ends the process with exit code 0.
# Usage: tray_login_quit.sh path/to/quorvel
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
run_on_own_desktop "$app"

work=$(mktemp -d)
app_pid=
trap end_started EXIT

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
start_app

item="org.kde.StatusNotifierItem-$app_pid-1"
wait_for 600 has_tray_item || fail "the tray item $item never appeared on the session bus"

visible_labels() { window_labels --visible; }
all_labels() { window_labels | tr '\n' ' '; }

# Right after start-up all six windows exist; with no session the main window asks for the sign-in
# window, and nothing else shows.
has_six() { [ "$(all_labels)" = "alarm detail login main quickadd widget " ]; }
wait_for 100 has_six || fail "the six windows are not all there: $(all_labels)"
login_asked() { [ "$(visible_labels)" = "login" ]; }
wait_for 300 login_asked || fail "without a session the visible windows are '$(visible_labels)', not the sign-in window"

gdbus call --session -d "$item" -o /StatusNotifierItem -m org.kde.StatusNotifierItem.Activate -- 10 10 >/dev/null ||
  fail "Activate was refused"
wait_for 200 login_asked || fail "after a left click the visible windows are '$(visible_labels)', not the sign-in window"

# Every window's class is the desktop entry's StartupWMClass, by which docks join them to the entry.
entry=$(dirname "$0")/../../share/applications/com.halvik.quorvel.desktop
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ -n "$wm_class" ] || fail "no StartupWMClass in $entry"
for id in $(xdotool search --all --pid "$app_pid" --name '.*'); do
  xprop -id "$id" WM_WINDOW_ROLE | grep -q '"' || continue
  class=$(xprop -id "$id" WM_CLASS)
  [ "$class" = "WM_CLASS(STRING) = \"$wm_class\", \"$wm_class\"" ] || fail "window $id has the class $class"
done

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
