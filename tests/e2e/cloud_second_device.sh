#!/usr/bin/env bash
# End to end on a real X server, session bus and gnome-keyring, against the local cloud service,
# with a second computer of the account beside the app: the app signs in through its login window;
# the second computer (the main window in Chromium, tests/devices in ui/) turns off "Solo alertar en
# horario laboral" and makes a task due yesterday in its editor; the app's main window takes both
# through the hub (its stores hold them) and the back end notifies the task as overdue at once.
# Usage: cloud_second_device.sh path/to/quorvel   (QUORVEL_E2E_SHOTS=DIR keeps screenshots)
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
run_on_own_desktop "$app"
ui=$(cd "$here/../../ui" && pwd)

work=$(mktemp -d)
app_pid=
trap end_started EXIT

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
start_keyring

start_local_cloud
email=ana@example.com password=Secreta123x
make_account
start_notification_server

start_app
wait_for 600 has_tray_item || fail "the tray item never appeared on the session bus"
sign_in_through_login_window
wait_for 300 first_sync_done || { shot not-synced; fail "the main window never synchronised with the service"; }
hub_open() { curl -sf "$origin/test/hub?email=$email" | grep -q '"connections":1'; }
wait_for 300 hub_open || fail "the main window never connected to the hub"

# The second computer, in the front end that the app embeds.
title="Informe desde el otro equipo"
QUORVEL_PAGE_ENGINE=chromium QUORVEL_UI_DIST="$ui/dist" QUORVEL_DEVICE_CLOUD="$origin" QUORVEL_DEVICE_EMAIL="$email" \
  QUORVEL_DEVICE_TITLE="$title" "$ui/node_modules/.bin/vitest" run --root "$ui" --config "$ui/vitest.devices.config.ts" \
  tests/devices/secondDevice.device.ts >"$work/second-computer.log" 2>&1 ||
  fail "the second computer did not make its changes"

# The app's main window took both without being reloaded (only a sign-in reloads it) ...
task_stored() { page_value quorvel.tasks | grep -qF "\"title\":\"$title\""; }
wait_for 1800 task_stored || { shot task-not-taken; fail "the app's main window never took the task from the hub"; }
setting_stored() { page_value quorvel.settings | grep -qF '"notifyInWorkHoursOnly":false'; }
wait_for 300 setting_stored || fail "the app's main window never took the shared setting: $(page_value quorvel.settings)"
# ... and the back end, handed both, reminds of the overdue task at any hour.
notified() { grep -qF "$title" "$work/notify.log"; }
wait_for 1800 notified || { shot not-notified; fail "no notification named the task from the second computer"; }
grep -qF "Tarea vencida" "$work/notify.log" || fail "the notification did not say the task is overdue: $(cat "$work/notify.log")"
shot main-with-task
stop_app
echo "ok: a task and a setting made on a second computer reached the app's main window through the hub, and the task was notified"
