#!/usr/bin/env bash
# End to end on a real X server and session bus: with a cloud session and an overdue task in the
# page's local storage, the main window is shown, hands the task to the back end, and the back end
# sends a desktop notification naming it at once (an overdue task is reminded on the first pass).
# Usage: main_window_reminder.sh path/to/quorvel
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QUORVEL_E2E_INSIDE:-}" ]; then
  export QUORVEL_E2E_INSIDE=1
  exec bash "$here/../support/xvfb_run.sh" dbus-run-session -- bash "$0" "$app"
fi

work=$(mktemp -d)
app_pid=
monitor_pid=
cleanup() {
  for pid in $app_pid $monitor_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  done
  remove_work
}
trap cleanup EXIT

source "$here/common.sh"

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

# A notification server of the desktop's own kind that prints every notification it is given.
dunst -print -conf /dev/null >"$work/notify.log" 2>&1 &
monitor_pid=$!
server_up() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
    org.freedesktop.Notifications | grep -q true
}
wait_for 300 server_up || fail "the notification server never took its name on the session bus"
start_app

visible_labels() { window_labels --visible | tr '\n' ' '; }
main_shown() { [ "$(visible_labels)" = "main " ]; }
wait_for 1800 main_shown || fail "with a stored session the visible windows are '$(visible_labels)', not the main window"

notified() { grep -q "$title" "$work/notify.log"; }
wait_for 1800 notified || { cat "$work/notify.log" >&2; fail "no notification named the overdue task"; }
stop_app
echo "ok: the main window was shown and the task stored in the page was notified by the back end"
