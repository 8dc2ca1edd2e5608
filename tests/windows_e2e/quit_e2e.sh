#!/usr/bin/env bash
# End to end on a real X server and a session bus, through windows_harness: the app ends in each of
# the ways a desktop ends it (SIGTERM, as a log-out sends; SIGINT, as Ctrl+C in a terminal; the tray
# menu's "Salir") right after a page stored a value. It exits 0 only once its WebKit processes are
# gone, the value is in the page's storage on disk with nothing holding the file, and the next start
# reads it back.
# Usage: quit_e2e.sh path/to/windows_e2e_harness
set -euo pipefail

harness=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness"
source "$here/harness.sh"
own_work_folder
desktop_session

key=quorvel.e2e-last-second
# The value the page holds under $key, as JSON.
stored_by_page() { ask run main "localStorage.getItem('$key')"; }

# Ends the harness the way $1 says.
end_by() {
  case $1 in
    SIGTERM | SIGINT) kill -s "$1" "$pid" ;;
    Salir)
      local item layout quit_id
      item="org.kde.StatusNotifierItem-$pid-1"
      layout=$(gdbus call --session -d "$item" -o /MenuBar -m com.canonical.dbusmenu.GetLayout -- 0 -1 '[]')
      quit_id=$(sed -n "s/.*<(\([0-9]*\), {'label': <'Salir'>.*/\1/p" <<<"$layout")
      [ -n "$quit_id" ] || fail "no quit item in the menu: $layout"
      # The process may end before it replies.
      gdbus call --session -d "$item" -o /MenuBar -m com.canonical.dbusmenu.Event -- "$quit_id" clicked '<0>' 0 \
        >/dev/null 2>&1 || true
      ;;
  esac
}

start_harness
line_after 1200 0 '^command main update_reminders ' >/dev/null || fail "the main page never handed its items over"
for way in SIGTERM SIGINT Salir; do
  token="$way-$RANDOM$RANDOM"
  [ "$(ask run main "(localStorage.setItem('$key', '$token'), localStorage.getItem('$key'))")" = "\"$token\"" ] ||
    fail "the page could not store its value"
  helpers=$(ps -o pid=,comm= --ppid "$pid" | awk '$2 ~ /^WebKit/ { print $1 }')
  [ -n "$helpers" ] || fail "no WebKit process runs beside the app"
  end_by "$way"
  exec 3>&-
  set +e
  wait "$pid"
  code=$?
  set -e
  pid=
  [ "$code" -eq 0 ] || fail "after $way the app ended with $code"
  # An ended child not reaped yet stays as a zombie until its new parent reaps it.
  for helper in $helpers; do
    state=$(ps -o stat= -p "$helper" || true)
    [ -z "$state" ] || [[ $state == Z* ]] || fail "after $way the app ended before its WebKit process $helper ($state)"
  done
  holders=$(storage_holders)
  [ -z "$holders" ] || fail "after $way the page's storage is still held by $holders"
  [ "$(page_value "$key")" = "$token" ] || fail "after $way the storage holds '$(page_value "$key")', not $token"
  start_harness
  line_after 1200 0 '^command main update_reminders ' >/dev/null || fail "after $way the main page never came up"
  [ "$(stored_by_page)" = "\"$token\"" ] || fail "after $way the next start reads $(stored_by_page)"
  echo "ok: $way ended the app with the last value stored"
done
stop_harness
