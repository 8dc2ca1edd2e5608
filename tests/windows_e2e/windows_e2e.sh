#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness (the desktop program with a
# line protocol on its standard input and what the back end does on its output):
#   - the widget shows the day's meetings, collapses to its tab at the nearest edge, and xdotool drags
#     the tab to each of the four edges;
#   - quick-add, opened from the widget's plus button, takes a meeting typed with xdotool and hands it
#     to the main window, whose page hands it to the reminders; a few minutes before it the back end
#     brings up the alarm window with the meeting and the sound process; "Posponer 5 min" stops the
#     sound and hides the window, which comes back when the snooze is over; "Entendido" silences it.
# Screenshots of each window and of the tab on each edge go to the folder given as $2.
# Usage: windows_e2e.sh path/to/windows_e2e_harness screenshot-folder
set -euo pipefail

harness=$(readlink -f "$1")
shots=$(mkdir -p "$2" && readlink -f "$2")
if [ -z "${QUORVEL_E2E_INSIDE:-}" ]; then
  export QUORVEL_E2E_INSIDE=1
  exec bash "$(dirname "$0")/../support/xvfb_run.sh" --screen 1280x1024x24 dbus-run-session -- bash "$0" "$harness" "$shots"
fi

work=$(mktemp -d)
pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  if [ -f "$work/player.pid" ]; then kill "$(cat "$work/player.pid")" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "--- harness output ---" >&2
  cat "$work/out" "$work/err" >&2 || true
  exit 1
}

# The sound player is a stand-in of ours, first on the search path: it notes its process id and stays
# until it is stopped, as a long sound would.
mkdir -p "$work/bin"
cat >"$work/bin/paplay" <<STANDIN
#!/bin/sh
echo \$\$ >"$work/player.pid"
exec sleep 120
STANDIN
chmod +x "$work/bin/paplay"
export PATH="$work/bin:$PATH"

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
mkfifo "$work/in"
"$harness" <"$work/in" >"$work/out" 2>"$work/err" &
pid=$!
exec 3>"$work/in"

source "$(dirname "$0")/harness.sh"

# Drags the widget's tab from its middle to the point ($1, $2) with the left button held down.
drag_tab_to() {
  local x y w h from
  read -r x y w h _ < <(where widget)
  local px=$((x + w / 2)) py=$((y + h / 2))
  from=$(mark)
  # From afar straight to the press: a tooltip of the tab has no time to cover it.
  xdotool mousemove 640 512
  xdotool mousemove "$px" "$py" mousedown 1
  for step in $(seq 1 20); do
    xdotool mousemove $((px + ($1 - px) * step / 20)) $((py + ($2 - py) * step / 20))
    sleep 0.03
  done
  line_after 50 "$from" "^command widget drag_widget_tab " >/dev/null || { xdotool mouseup 1; fail "the page did not hand the drag over"; }
  xdotool mouseup 1
  line_after 50 "$from" "^event widget:edge \"$3\"" >/dev/null || fail "the tab never reached the $3 edge"
}

player_runs() { [ -f "$work/player.pid" ] && kill -0 "$(cat "$work/player.pid")" 2>/dev/null; }
wait_until() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
player_stopped() { ! player_runs; }

# Whether the tab lies on the edge $1, with that edge's size.
tab_on() {
  read -r x y w h _ < <(where widget)
  case $1 in
    top) [ "$y" = 0 ] && [ "$w" = 268 ] && [ "$h" = 76 ] ;;
    bottom) [ "$y" = $((1024 - 76)) ] && [ "$w" = 268 ] && [ "$h" = 76 ] ;;
    left) [ "$x" = 0 ] && [ "$w" = 84 ] && [ "$h" = 268 ] ;;
    right) [ "$x" = $((1280 - 84)) ] && [ "$w" = 84 ] && [ "$h" = 268 ] ;;
  esac
}

line_after 300 0 '^ready$' >/dev/null || fail "the windows never came up"
# The main page hands its items to the reminders as soon as it has loaded and, with no session
# stored, reports it and asks for the sign-in window.
line_after 300 0 '^command main update_reminders ' >/dev/null || fail "the main page never handed its items over"
line_after 300 0 '^command main show_login ' >/dev/null || fail "the main page never asked for the sign-in"

# ---- the widget and quick-add ----
today=$(date +%Y-%m-%d)
# What a sign-in brings about in the back end: the session flag on, the sign-in window away.
call set_session_active '{"active":true}'
call hide_login
# A cloud meeting at the start of today: in the widget's day, and long past, so it raises no alarm.
events="{\"events\":[{\"uid\":\"e2e-1\",\"recurrenceId\":\"\",\"subject\":\"Planificación\",\"location\":\"\",\"link\":\"\",\"start\":\"${today}T00:00\",\"startUtc\":\"\",\"recurrence\":null,\"exdates\":[],\"sequence\":0,\"cancelled\":false,\"declined\":false,\"accountEmail\":\"ana@example.com\",\"category\":\"Empresa\"}]}"
call cloud_set_events "$events"
call show_widget
read -r _ _ w h visible < <(where widget)
[ "$visible" = 1 ] && [ "$w" = 300 ] && [ "$h" = 500 ] || fail "the widget is not the 300 × 500 card: $w $h $visible"

# The plus button opens quick-add. A meeting typed there goes to the main window, which hands it to
# the reminders: at 09:00 today, the time a new meeting starts with.
click_until widget 222 24 show_quickadd
line_after 50 0 '^window quickadd show' >/dev/null || fail "quick-add was not shown"
read -r qx qy _ < <(where quickadd)
# No window manager runs: the keyboard goes to the window given the focus. Keys and clicks reach
# the page through separate queues, so keys typed right after a click can land before it: the
# title is read back from the page and typed again (from the field, its text selected) until it
# holds what was typed; only then is the form saved.
xdotool windowfocus --sync "$(window_of quickadd)"
typed=
for ((try = 0; try < 10; try++)); do
  # "Reunión" first: the meeting's fields below the title appear before the title is typed.
  xdotool mousemove $((qx + 262)) $((qy + 89)) click 1
  xdotool mousemove $((qx + 178)) $((qy + 137)) click 1
  if type_into quickadd .quickadd-title "Repaso del plan"; then typed=1; break; fi
done
[ -n "$typed" ] || fail "the typed title never reached quick-add's title field"
shot quickadd quickadd-meeting.png
from=$(mark)
xdotool key Return
line_after 300 "$from" '^command quickadd hide_quickadd ' >/dev/null && saved=1 || saved=
[ -n "$saved" ] || fail "saving did not close quick-add"
handed=$(line_after 300 "$from" '^command main update_reminders .*Repaso del plan') || fail "the main window did not hand the new meeting over"
grep -q '"kind":"meeting"' <<<"$handed" && grep -q "\"dueAt\":\"${today}T09:00\"" <<<"$handed" ||
  fail "the meeting was not handed over as typed: $handed"
# Sent again now that the widget's page listens; the picture shows the stored meeting too.
call cloud_set_events "$events"
shot widget widget-card.png

# The chevron collapses the card into the tab at the nearest edge: the right one.
click_until widget 284 24 set_widget_collapsed
wait_until 50 tab_on right || fail "the tab is not on the right edge: $(where widget)"

for target in "640 1010 bottom" "10 500 left" "640 10 top" "1270 500 right"; do
  read -r tx ty edge <<<"$target"
  drag_tab_to "$tx" "$ty" "$edge"
  wait_until 50 tab_on "$edge" || fail "after the drag to the $edge edge the tab is at $(where widget)"
  shot widget "widget-tab-$edge.png"
done

# ---- the alarm ----
# The back end's clocks go to 08:50 today: the meeting at 09:00 is then ten minutes ahead, and still
# ahead when the five minutes of the snooze are over.
from=$(mark)
send ahead $((($(date -d "$today 08:50" +%s) - $(date +%s)) / 60))
line_after 450 "$from" '^event alarm:show .*"subject":"Repaso del plan"' >/dev/null || fail "no alarm for the meeting"
wait_until 50 player_runs || fail "no alarm sound"
read -r x y w h visible < <(where alarm)
[ "$visible" = 1 ] && [ "$w" = 380 ] && [ "$h" = 250 ] || fail "the alarm window is not up: $w $h $visible"

from=$(mark)
click_until alarm 150 108 snooze_alarm
snoozed=$(line_after 50 "$from" '^command alarm snooze_alarm ') || fail "no snooze"
grep -q '"id":"task:' <<<"$snoozed" && grep -q '"minutes":5' <<<"$snoozed" || fail "the snooze was not 5 minutes of the meeting: $snoozed"
line_after 50 "$from" '^window alarm hide' >/dev/null || fail "the snooze left the alarm window up"
wait_until 50 player_stopped || fail "the snooze did not stop the sound"

# The snooze's end: the next reminder pass brings the alarm back, sound and all.
from=$(mark)
send ahead 5
line_after 450 "$from" '^event alarm:show .*"subject":"Repaso del plan"' >/dev/null || fail "the alarm did not come back after the snooze"
wait_until 50 player_runs || fail "no sound when the alarm came back"
# The picture of the second showing, long after the page has drawn itself.
shot alarm alarm.png

from=$(mark)
click_until alarm 298 108 dismiss_alarm
line_after 50 "$from" '^window alarm hide' >/dev/null || fail "dismiss left the alarm window up"
wait_until 50 player_stopped || fail "dismiss did not silence the alarm"

send quit
wait "$pid" || fail "the harness ended with an error"
pid=
echo "ok: widget card and tab on four edges, alarm with snooze and dismiss; screenshots in $shots"
