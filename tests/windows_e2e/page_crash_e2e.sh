#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness: when the pages' web process
# dies (killed here, as a crash would end it), the windows do not stay blank until the next start. The
# app loads its pages again in a new process: the main page hands its items over once more and its
# window still answers, and the app says on its error output what happened.
# Usage: page_crash_e2e.sh path/to/windows_e2e_harness
set -euo pipefail

harness=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness"
source "$here/harness.sh"
own_work_folder
desktop_session

start_harness
line_after 1200 0 '^command main update_reminders ' >/dev/null || fail "the main page never handed its items over"

# The harness's one web process (every window's page runs in it).
web_process() { pgrep -P "$pid" -f WebKitWebProcess; }
old=$(web_process) || fail "the harness has no web process"
from=$(mark)
kill -KILL "$old"
line_after 1200 "$from" '^command main update_reminders ' >/dev/null || fail "the main page was not loaded again"
new=$(web_process) || fail "no new web process"
[ "$new" != "$old" ] || fail "the old web process still runs"
[ "$(ask run main 'document.querySelectorAll("#root *").length > 0')" = true ] || fail "the main page drew nothing"
grep -q 'the page of the main window crashed; loading it again' "$work/harness.log" ||
  fail "the app did not say that the page crashed"
stop_harness
