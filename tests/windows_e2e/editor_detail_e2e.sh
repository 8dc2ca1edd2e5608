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
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness" "$shots"
source "$here/harness.sh"
own_work_folder
desktop_session

start_signed_in
read -r mx my _ < <(where main)

# ---- the editor ----
# "Nueva tarea" in the toolbar opens the editor on today with the title field focused. The page may
# still be loading at the first click; keys and clicks reach the page through separate queues, so
# the title is read back (and typed again if it settled wrong) until it holds what was typed.
title="Preparar la revisión trimestral"
editor_open() { [ "$(field_value main '.task-editor input')" = '""' ]; }
# Each try waits a second longer than the one before, so a slow page is not clicked again while it
# still has the last click to take.
for ((try = 0; try < 10; try++)); do
  xdotool mousemove $((mx + 786)) $((my + 96)) click 1
  wait_for $((10 * (try + 1))) editor_open && break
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
