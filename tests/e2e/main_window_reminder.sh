#!/usr/bin/env bash
# End to end on a real X server and session bus: with a cloud session and an overdue task in the
# page's local storage, the main window is shown, hands the task to the back end, and the back end
# sends a desktop notification naming it at once (an overdue task is reminded on the first pass),
# with the application's icon and its desktop entry as the bus carries them to the server.
# Usage: main_window_reminder.sh path/to/quorvel
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
run_on_own_desktop "$app"

work=$(mktemp -d)
app_pid=
bus_monitor_pid=
stop_all() {
  if [ -n "$bus_monitor_pid" ]; then kill "$bus_monitor_pid" 2>/dev/null || true; fi
  end_started
}
trap stop_all EXIT

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
start_keyring

# The first run makes the page's local storage (the main window writes its stores at start-up).
start_app
wait_for 1800 page_stored quorvel.tasks || fail "the main window never wrote its stores to $(page_storage)"
stop_app

# A signed-in user, a task that was due yesterday, and notifications at any hour.
yesterday=$(date -d yesterday +%Y-%m-%d)
title="Entregar el informe e2e"
store_session
page_put quorvel.tasks "[{\"id\":\"e2e-1\",\"kind\":\"task\",\"title\":\"$title\",\"notes\":\"\",\"category\":\"Empresa\",\"dueAt\":\"$yesterday\",\"recurrence\":{\"freq\":\"none\",\"interval\":1,\"weekdays\":[],\"end\":\"never\"},\"repeatEvery\":0,\"status\":\"pending\",\"completedDates\":[],\"createdAt\":\"2024-01-01T00:00:00.000Z\"}]"
page_put quorvel.settings '{"notifyInWorkHoursOnly":false,"notificationSound":"none"}'

start_notification_server
# The calls to the server as they go over the bus.
dbus-monitor --session "type='method_call',interface='org.freedesktop.Notifications',member='Notify'" \
  >"$work/bus.log" 2>&1 &
bus_monitor_pid=$!
# A monitor gives up its own name on the bus once it is one.
monitoring() { grep -q "member=NameLost" "$work/bus.log"; }
wait_for 300 monitoring || fail "dbus-monitor never started"
start_app

main_shown() { [ "$(visible_labels)" = "main " ]; }
wait_for 1800 main_shown || fail "with a stored session the visible windows are '$(visible_labels)', not the main window"

notified() { grep -q "$title" "$work/notify.log"; }
wait_for 1800 notified || { cat "$work/notify.log" >&2; fail "no notification named the overdue task"; }
# Notify's arguments: application name, replaced id, application icon, summary, body, actions, hints.
call_of_task() { grep -B5 -A40 "string \"$title sigue pendiente" "$work/bus.log"; }
wait_for 100 call_of_task || { cat "$work/bus.log" >&2; fail "the bus never carried the notification"; }
call=$(call_of_task)
grep -A1 'member=Notify' <<<"$call" >/dev/null || fail "no Notify call: $call"
[ "$(grep -A3 'member=Notify' <<<"$call" | sed -n 4p | tr -s ' ')" = ' string "com.halvik.quorvel"' ] ||
  fail "the notification does not carry the application's icon: $call"
grep -A1 'string "desktop-entry"' <<<"$call" | grep -q 'variant *string "com.halvik.quorvel"' ||
  fail "the notification does not carry the desktop-entry hint: $call"
# Run from its build folder the program's icon is in no icon theme: its picture goes along, and the
# server shows it.
grep -q 'string "image-data"' "$work/bus.log" || fail "the notification carries no picture of the icon: $(grep -c . "$work/bus.log") lines, $(grep -o 'string "[a-z-]*"' "$work/bus.log" | sort -u | tr "\n" " ")"
grep -q "raw_icon set: true" "$work/notify.log" || fail "the notification server had no icon to show: $(cat "$work/notify.log")"
stop_app
echo "ok: the main window was shown and the task stored in the page was notified by the back end, with the app's icon and desktop entry"
