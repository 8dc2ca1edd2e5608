#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness: a page of any other origin
# never gets to call the back end. Into the alarm window's page go a frame of another origin (a
# loopback server of the test's, whose page would try the bridge, and which notes every request) and
# then a navigation to that origin: the server is never asked for a page, no command comes from the
# window, and the window keeps the app's page. (That a frame of our own origin finds no bridge is
# shown by the bridge's own tests.)
# Usage: frames_e2e.sh path/to/windows_e2e_harness
set -euo pipefail

harness=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness"

work=$(mktemp -d)
pid=
server_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  for p in $pid $server_pid; do
    if kill -0 "$p" 2>/dev/null; then kill "$p" 2>/dev/null || true; fi
  done
  remove_work
}
trap cleanup EXIT

source "$here/harness.sh"
desktop_session

# The other origin: answers every request with a page that would try the bridge, and notes it.
node -e '
  const http = require("http");
  const server = http.createServer((request, response) => {
    console.log("request " + request.url);
    response.setHeader("content-type", "text/html");
    response.end("<script>window.webkit.messageHandlers.quorvel.postMessage({cmd: \"show_main\", args: {}})</script>");
  });
  server.listen(0, "127.0.0.1", () => console.log("listening " + server.address().port));' >"$work/server.out" 2>>"$work/server.log" &
server_pid=$!
wait_for 100 grep -q '^listening ' "$work/server.out" || fail "the test's server did not start"
other="http://127.0.0.1:$(sed -n 's/^listening //p' "$work/server.out")"

start_harness
run_in() { ask run "$1" "$2"; }
# The alarm window's page loads at the window's first show.
send show alarm
alarm_page_up() { [ "$(run_in alarm "location.href + ' ' + document.readyState")" = '"quorvel://localhost/index.html complete"' ]; }
wait_for 300 alarm_page_up || fail "the alarm page did not load once its window was shown"
from=$(mark)
add_frame() { run_in alarm "(() => { const f = document.createElement('iframe'); f.src = '$1'; document.body.append(f); return document.querySelectorAll('iframe').length; })()"; }
framed=$(add_frame "$other/framed")
[ "$framed" = 1 ] || fail "the frame was not put into the alarm page: $framed"
# Navigation away from the page is refused as well.
run_in alarm "(() => { location.href = '$other/away'; return true; })()" >/dev/null
# Whatever the frame and the navigation would have caused has had time to arrive.
sleep 3
still=$(run_in alarm "location.href")
[ "$still" = '"quorvel://localhost/index.html"' ] || fail "the alarm page was navigated away: $still"
if tail -n "+$((from + 1))" "$work/out" | grep -E '^command alarm '; then
  fail "a frame of the alarm window reached the back end"
fi
if grep '^request ' "$work/server.out"; then
  fail "the other origin was asked for a page"
fi
stop_harness
echo "ok: the other origin was neither framed nor navigated to, and reached no command"
