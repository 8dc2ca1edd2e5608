#!/usr/bin/env bash
# End to end on a real X server and a session bus with no tray host (no StatusNotifierWatcher),
# through windows_harness. A moment after start the app would click its own tray icon if none of its
# windows were showing; with no session the sign-in window is usually up by then, centred, and no
# click may come once it is, as the click would bring it up afresh over what the user types. (The click itself, when
# nothing shows, is proven against the tray item on a session bus in platform_gtk_services.) A
# screenshot of the window goes to the folder given as $2.
# Usage: tray_fallback_e2e.sh path/to/windows_e2e_harness screenshot-folder
set -euo pipefail

harness=$(readlink -f "$1")
shots=$(mkdir -p "$2" && readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness" "$shots"
source "$here/harness.sh"
own_work_folder
desktop_session

watchers() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
    org.kde.StatusNotifierWatcher
}
[ "$(watchers)" = "(false,)" ] || fail "a tray host is on the test's bus"

rm -f "$work/in" && mkfifo "$work/in"
"$harness" <"$work/in" >"$work/out" 2>>"$work/harness.log" &
pid=$!
exec 3>"$work/in"
# The harness says ready once the app's wait for a tray host is over.
line_after 1200 0 '^ready$' >/dev/null || fail "the windows never came up"

ready_line=$(grep -n -m1 '^ready$' "$work/out" | cut -d: -f1)
head -n "$ready_line" "$work/out" | grep -q '^window login show$' || fail "the sign-in window was not shown at start"
# On a busy machine the page may ask for the sign-in window only after the wait: then nothing was
# showing, and one click (press and release) came before it. Never one after it showed.
shown_line=$(grep -n -m1 '^window login show$' "$work/out" | cut -d: -f1)
! tail -n +"$shown_line" "$work/out" | grep -q '^tray click' ||
  fail "the tray icon was clicked with the sign-in window showing: $(grep -n '^tray click\|^window login show' "$work/out")"
clicks=$(grep -c '^tray click left up$' "$work/out" || true)
[ "$clicks" -le 1 ] || fail "the tray icon was clicked $clicks times"
[ "$clicks" = 1 ] || [ "$(grep -c '^event login:show' "$work/out")" = 1 ] ||
  fail "the sign-in form was made afresh: $(grep '^event login:show' "$work/out")"
login_visible() { [ "$(where login | cut -d' ' -f5)" = 1 ]; }
wait_for 100 login_visible || fail "the sign-in window is not visible"
read -r x y w h _ < <(where login)
[ $((x + w / 2 - 640)) -le 1 ] && [ $((640 - x - w / 2)) -le 1 ] || fail "the sign-in window is not centred: $x $y $w $h"
# The picture once the page has its form and the window has done drawing: more than its empty black
# (a picture of one colour compresses to well under a kilobyte), and the same twice running.
form_there() { [ "$(field_value login 'input[type=email]')" != null ]; }
wait_for 300 form_there || fail "the sign-in page never made its form"
drawn() {
  [ -f "$shots/tray-fallback-login.png" ] && mv "$shots/tray-fallback-login.png" "$work/before.png"
  shot login tray-fallback-login.png
  [ "$(stat -c %s "$shots/tray-fallback-login.png")" -gt 4000 ] && cmp -s "$work/before.png" "$shots/tray-fallback-login.png"
}
rm -f "$shots/tray-fallback-login.png"
wait_for 100 drawn || fail "the sign-in window was never drawn"

send quit
exec 3>&-
wait "$pid" || fail "the harness ended with an error"
pid=
[ "$(grep -c '^tray click left up$' "$work/out" || true)" = "$clicks" ] || fail "the tray icon was clicked later"
echo "ok: with no tray host the app clicked its tray icon $clicks time(s), never with the sign-in window showing"
