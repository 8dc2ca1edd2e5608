#!/usr/bin/env bash
# End to end on a real X server without a window manager: the main window the user moved and resized,
# and the calendar view they chose, are as they left them after the program is stopped and started
# again.
# Usage: window_state.sh path/to/quorvel
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
run_on_own_desktop "$app"

work=$(mktemp -d)
app_pid=
trap end_started EXIT

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
start_keyring
start_notification_server

# The first run makes the page's storage; the session goes in once it has ended.
start_app
wait_for 1800 page_stored quorvel.tasks || fail "the main window never wrote its stores to $(page_storage)"
stop_app
store_session
page_put quorvel.calendar-view month

main_shown() { window_of main; }
# "x y width height" of the main window as the X server has it.
geometry() {
  xdotool getwindowgeometry --shell "$(window_of main)" | awk -F= '/^(X|Y|WIDTH|HEIGHT)=/ { printf "%s ", $2 }' | sed 's/ $//'
}

start_app
wait_for 1800 main_shown || fail "with a stored session the main window never showed"
id=$(window_of main)
xdotool windowsize "$id" 1010 710
xdotool windowmove "$id" 130 70
moved() { [ "$(geometry)" = "130 70 1010 710" ]; }
wait_for 100 moved || fail "the main window did not take its new place: $(geometry)"
state_file="$XDG_DATA_HOME/com.halvik.quorvel/window-main.state"
kept() { [ "$(cat "$state_file" 2>/dev/null)" = "130 70 1010 710 0" ]; }
wait_for 50 kept || fail "the window's state file holds '$(cat "$state_file" 2>/dev/null)'"
stop_app

start_app
wait_for 1800 main_shown || fail "after a restart the main window never showed"
wait_for 100 moved || fail "after a restart the main window stands at $(geometry), not 130 70 1010 710"
month_kept() { [ "$(page_value quorvel.calendar-view)" = month ]; }
month_kept || fail "the calendar view stored is '$(page_value quorvel.calendar-view)'"
shot window-state-restarted
stop_app
echo "ok: the main window's place and size and the calendar view survived a restart"
