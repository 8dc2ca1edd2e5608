#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness (the desktop program that
# prints what the back end does), with a signed-in user stored in the page:
#   - a task typed into the main window's editor is saved and handed to the reminders;
#   - the widget opens it in the detail window, whose "Completar" marks it done in the main window,
#     which hands it to the reminders again, done;
#   - after a restart of the program the main window still holds it, done, and hands it over so.
# Screenshots of the editor and of the detail window go to the folder given as $2.
# Usage: editor_detail_e2e.sh path/to/windows_e2e_harness screenshot-folder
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
# The end-to-end helpers show the *.log files on a failure.
fail() {
  echo "FAIL: $*" >&2
  cat "$work/out" "$work"/*.log >&2 || true
  exit 1
}

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
start_keyring

# Starts the harness on a fresh output file (the one of an earlier run is kept as out.<n>).
runs=0
start_harness() {
  [ -f "$work/out" ] && mv "$work/out" "$work/out.$runs"
  runs=$((runs + 1))
  rm -f "$work/in" && mkfifo "$work/in"
  "$harness" <"$work/in" >"$work/out" 2>>"$work/harness.log" &
  pid=$!
  exec 3>"$work/in"
  line_after 1200 0 '^ready$' >/dev/null || fail "the windows never came up"
}
stop_harness() {
  send quit
  exec 3>&-
  wait "$pid" || fail "the harness ended with an error"
  pid=
}

# Waits up to $1 tenths of a second for an update_reminders after line $2 of the output that holds
# exactly one task titled $3, with the members of the JSON object $4.
handed_over() {
  local tries=$1 from=$2
  for ((i = 0; i < tries; i++)); do
    if tail -n "+$((from + 1))" "$work/out" | grep '^command main update_reminders ' | node -e '
      const [title, wanted] = [process.argv[1], JSON.parse(process.argv[2])];
      const lines = require("fs").readFileSync(0, "utf8").split("\n").filter(Boolean);
      const holds = (line) => {
        const tasks = (JSON.parse(line.slice(line.indexOf("{"))).tasks ?? []).filter((t) => t.title === title);
        return tasks.length === 1 && Object.entries(wanted).every(([k, v]) => JSON.stringify(tasks[0][k]) === JSON.stringify(v));
      };
      process.exit(lines.some(holds) ? 0 : 1);' "$3" "$4"; then return 0; fi
    sleep 0.1
  done
  return 1
}

# The first run makes the page's local storage; the session is stored into it while nothing runs.
start_harness
line_after 1200 0 '^command main update_reminders ' >/dev/null || fail "the main page never handed its items over"
wait_for 600 page_stored quorvel.tasks || fail "the main page never wrote its stores"
stop_harness
store_session

start_harness
line_after 1800 0 '^window main show' >/dev/null || fail "with a stored session the main window was not shown"
read -r mx my _ < <(where main)
# No window manager runs: the keyboard goes to the window given the focus.
xdotool windowfocus --sync "$(window_of main)"

# ---- the editor ----
# "Nueva tarea" in the toolbar opens the editor on today with the title field focused. The page may
# still be loading at the first click; keys and clicks reach the page through separate queues, so
# the title is read back (and typed again if it settled wrong) until it holds what was typed.
title="Preparar la revisión trimestral"
for ((try = 0; try < 20; try++)); do
  xdotool mousemove $((mx + 786)) $((my + 96)) click 1
  sleep 0.5
  [ "$(field_value main '.task-editor input')" = '""' ] && break
done
[ "$(field_value main '.task-editor input')" = '""' ] || fail "Nueva tarea did not open the editor"
type_into main '.task-editor input' "$title" || fail "the typed title never reached the editor's title field"
sleep 2  # only for the picture: the sheet is drawn a moment after its fields exist
shot main editor-new-task.png
from=$(mark)
xdotool key Return
handed_over 300 "$from" "$title" "{\"kind\":\"task\",\"dueAt\":\"$(date +%Y-%m-%d)\",\"status\":\"pending\"}" ||
  fail "the saved task was not handed to the reminders as a pending task of today"

# ---- the detail window, from the widget ----
call show_widget
# A click on the task's row in the widget asks for its detail window.
click_until widget 160 180 show_detail
line_after 100 0 '^window detail show' >/dev/null || fail "the detail window was not shown"
sleep 2  # only for the picture
shot detail detail-window.png

# "Completar" sends the toggle to the main window and closes the detail window; the main window
# marks the task done and hands it to the reminders again.
from=$(mark)
click_until detail 160 392 hide_detail
handed_over 300 "$from" "$title" '{"status":"completed"}' || fail "the task was not handed to the reminders completed"
stop_harness

# ---- a restart ----
# The main window reads the task back from its stores, done, and hands it over so at once.
start_harness
handed_over 1800 0 "$title" '{"status":"completed"}' || fail "after the restart the task was not handed over once, completed"
stop_harness
echo "ok: a task made in the editor, marked done from the detail window, is done after a restart; screenshots in $shots"
