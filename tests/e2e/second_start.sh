#!/usr/bin/env bash
# End to end on a real X server and session bus: a second start of the program finds the running
# copy on the session bus, asks it to come forward and ends with 0, with no tray item, window or
# reminder of its own. Without a session the running copy brings up the sign-in window, as its tray's
# "Mostrar widget" does too; with one it shows its main window, and the overdue task it reminded of
# stays reminded once.
# Usage: second_start.sh path/to/quorvel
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

tray_items() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.ListNames |
    grep -o "org.kde.StatusNotifierItem-[0-9]*-1" | sort -u
}
# Starts the program a second time and fails unless it ends by itself with 0.
second_start() {
  local second code
  "$app" >>"$work/second.log" 2>&1 &
  second=$!
  ended() { ! kill -0 "$second" 2>/dev/null; }
  wait_for 600 ended || { kill "$second"; fail "the second start still runs"; }
  set +e
  wait "$second"
  code=$?
  set -e
  [ "$code" -eq 0 ] || fail "the second start ended with code $code"
}
menu_click() {
  local layout id
  layout=$(gdbus call --session -d "org.kde.StatusNotifierItem-$app_pid-1" -o /MenuBar -m com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
  id=$(sed -n "s/.*<(\([0-9]*\), {'label': <'$1'>.*/\1/p" <<<"$layout")
  [ -n "$id" ] || fail "no item '$1' in the menu: $layout"
  gdbus call --session -d "org.kde.StatusNotifierItem-$app_pid-1" -o /MenuBar -m com.canonical.dbusmenu.Event -- "$id" clicked '<0>' 0 >/dev/null
}

# Without a session: the sign-in window, whatever is asked.
start_app
wait_for 300 has_tray_item || fail "the tray item never showed"
login_only() { [ "$(visible_labels)" = "login " ]; }
wait_for 1800 login_only || fail "without a session the visible windows are '$(visible_labels)', not the sign-in window"
menu_click "Mostrar widget"
wait_for 100 login_only || fail "after 'Mostrar widget' without a session the visible windows are '$(visible_labels)'"
second_start
wait_for 100 login_only || fail "after a second start without a session the visible windows are '$(visible_labels)'"
[ "$(tray_items)" = "org.kde.StatusNotifierItem-$app_pid-1" ] || fail "tray items after the second start: $(tray_items)"
shot second-start-login
wait_for 1800 page_stored quorvel.tasks || fail "the main window never wrote its stores to $(page_storage)"
stop_app
# The ended app's web process lets go of the page's storage a moment later.
storage_free() { sqlite3 "$(page_storage)" "begin immediate; rollback;"; }
wait_for 300 storage_free || fail "the page's storage stays locked after the app ended"

# With a session and an overdue task: one reminder, and the main window brought back by a second start.
yesterday=$(date -d yesterday +%Y-%m-%d)
title="Revisar el contrato e2e"
store_session
page_put quorvel.tasks "[{\"id\":\"e2e-2\",\"kind\":\"task\",\"title\":\"$title\",\"notes\":\"\",\"category\":\"Empresa\",\"dueAt\":\"$yesterday\",\"recurrence\":{\"freq\":\"none\",\"interval\":1,\"weekdays\":[],\"end\":\"never\"},\"repeatEvery\":0,\"status\":\"pending\",\"completedDates\":[],\"createdAt\":\"2024-01-01T00:00:00.000Z\"}]"
page_put quorvel.settings '{"notifyInWorkHoursOnly":false,"notificationSound":"none"}'
start_app
main_only() { [ "$(visible_labels)" = "main " ]; }
wait_for 1800 main_only || fail "with a stored session the visible windows are '$(visible_labels)', not the main window"
reminders() { grep -c "body: '$title sigue pendiente" "$work/notify.log" || true; }
notified() { [ "$(reminders)" -ge 1 ]; }
wait_for 1800 notified || fail "no notification named the overdue task"
menu_click "Mostrar widget"
widget_only() { [ "$(visible_labels)" = "widget " ]; }
wait_for 300 widget_only || fail "after 'Mostrar widget' the visible windows are '$(visible_labels)'"
second_start
wait_for 300 main_only || fail "after a second start the visible windows are '$(visible_labels)', not the main window"
shot second-start-main
[ "$(tray_items)" = "org.kde.StatusNotifierItem-$app_pid-1" ] || fail "tray items after the second start: $(tray_items)"
[ "$(reminders)" -eq 1 ] || fail "the overdue task was reminded $(reminders) times"
stop_app
echo "ok: a second start ended with 0 and brought the running copy's sign-in window, then its main window, forward; one tray item, one reminder"
