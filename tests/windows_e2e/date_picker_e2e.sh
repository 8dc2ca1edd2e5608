#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness, signed in and under the C
# locale: a click on the editor's date field opens the engine's date picker, which is Spanish (the
# month's Spanish name) with Monday as the first day of the week. A screenshot of the open picker
# goes to the folder given as $2.
# Usage: date_picker_e2e.sh path/to/windows_e2e_harness screenshot-folder
set -euo pipefail

harness=$(readlink -f "$1")
shots=$(mkdir -p "$2" && readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness" "$shots"
# The C locale, as on a system with no locale set up.
export LANG=C
unset LC_ALL LC_TIME LC_CTYPE LC_MESSAGES LANGUAGE

source "$here/harness.sh"
own_work_folder
desktop_session
locale -a | grep -qix 'es_ES\.utf-\?8' || fail "no es_ES.UTF-8 locale on this system (scripts/deps.sh makes it)"

start_signed_in

editor_open() { [ "$(field_value main '.task-editor input')" = '""' ]; }
for ((try = 0; try < 10; try++)); do
  click_on main '.toolbar-right button.primary'
  wait_for $((10 * (try + 1))) editor_open && break
done
editor_open || fail "Nueva tarea did not open the editor"

# A click on the date field opens the picker (a busy page may take the click late: clicked again
# only after a wait that grows).
picker_open() { [ "$(ask_calendar)" != null ]; }
ask_calendar() {
  local from
  from=$(mark)
  send calendar
  line_after 100 "$from" '^calendar ' | cut -d' ' -f2-
}
for ((try = 0; try < 5; try++)); do
  click_on main '.task-editor input[type=date]'
  wait_for $((20 * (try + 1))) picker_open && break
done
picker=$(ask_calendar)
[ "$picker" != null ] || fail "a click on the date field opened no date picker"
month=$(LC_ALL=es_ES.UTF-8 date +%B)
[ "$picker" = "{\"month\":\"$month\",\"firstWeekday\":2}" ] || fail "the picker is not Spanish with Monday first: $picker (wanted $month)"
sleep 1  # only for the picture: the popover paints a moment after it maps
/usr/bin/python3 "$here/../support/screenshot.py" "$shots/date-picker-c-locale.png"
xdotool key Escape
stop_harness
echo "ok: under the C locale the date picker shows $month with Monday first; screenshot in $shots"
