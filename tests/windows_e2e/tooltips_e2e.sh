#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness: a title's tooltip goes
# with its element, the pointer left where it is.
#   - the widget's tab: hovered, its tooltip shows; a click opens the card, and no tooltip of the tab
#     is left over the card;
#   - the card's "Replegar a pestaña": hovered, its tooltip shows; the button removed from the page,
#     the tooltip goes;
#   - the detail window's "Cerrar": hovered, its tooltip shows; the window hidden, the tooltip goes.
# Screenshots of the screen before and after go to the folder given as $2.
# Usage: tooltips_e2e.sh path/to/windows_e2e_harness screenshot-folder
set -euo pipefail

harness=$(readlink -f "$1")
shots=$(mkdir -p "$2" && readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness" "$shots"

source "$here/harness.sh"
own_work_folder
desktop_session
start_harness
# The main page, with no stored session, reports itself signed out (and brings up the sign-in
# window) once it has loaded: the script takes over only after that report, which would undo it.
line_after 1200 0 '^command main show_login ' >/dev/null || fail "the main page never reported its session"
# What a sign-in brings about in the back end: the session flag on, the sign-in window away.
call set_session_active '{"active":true}'
call hide_login

# The text of the tooltip on the screen, as JSON ("null" when none is).
tooltip() {
  local from
  from=$(mark)
  send tooltip
  line_after 100 "$from" '^tooltip ' | cut -d' ' -f2-
}
tooltip_is() { [ "$(tooltip)" = "$1" ]; }
screen_shot() { /usr/bin/python3 "$here/../support/screenshot.py" "$shots/$1"; }
# Puts the pointer on the element $2 of the window $1 and waits for the tooltip $3 (a JSON string).
# GTK shows a tooltip once the pointer rests a moment after a motion: on a busy machine the page may
# not have found the element yet, so the pointer moves a pixel and rests again until it shows.
hover() {
  local spot x y dx dy
  spot=$(ask spot "$1" "$2")
  [ -n "$spot" ] && [ "$spot" != null ] || fail "nothing to hover in $1: $2"
  read -r x y _ < <(where "$1")
  IFS=, read -r dx dy <<<"${spot//[\[\]]/}"
  for ((try = 0; try < 10; try++)); do
    xdotool mousemove $((x + dx + try % 2)) $((y + dy))
    wait_for 30 tooltip_is "$3" && return 0
  done
  fail "no tooltip $3 over $2 in $1: $(tooltip)"
}

# ---- the tab: a click opens the card under the pointer ----
call show_widget
collapse_sent() { line_after 1 0 '^command widget set_widget_collapsed ' >/dev/null; }
click_until widget 284 24 set_widget_collapsed
tab() { read -r _ _ w _ visible < <(where widget) && [ "$visible" = 1 ] && [ "$w" -lt 300 ]; }
wait_for 100 tab || fail "the widget did not collapse to its tab: $(where widget)"
hover widget .widget-tab '"Clic para abrir · arrastra para mover"'
screen_shot tooltip-tab-shown.png
from=$(mark)
xdotool click 1
line_after 100 "$from" '^command widget set_widget_collapsed ' >/dev/null || fail "a click on the tab did not open the card"
card() { read -r _ _ w h visible < <(where widget) && [ "$visible" = 1 ] && [ "$w" = 300 ] && [ "$h" = 500 ]; }
wait_for 100 card || fail "the card did not open: $(where widget)"
# The card drawn, the pointer over it: no tooltip of the tab, shown again, stays.
card_drawn() { [ "$(page_texts widget '.widget-icon-btn[title="Replegar a pestaña"]')" != '[]' ]; }
wait_for 100 card_drawn || fail "the card's buttons never came"
stale_tab_tip() { tooltip_is '"Clic para abrir · arrastra para mover"'; }
no_stale_tab_tip() { ! stale_tab_tip; }
wait_for 50 no_stale_tab_tip || fail "the tab's tooltip stayed over the card"
screen_shot tooltip-tab-opened.png

# ---- the card's button: removed under the pointer ----
hover widget '.widget-icon-btn[title="Replegar a pestaña"]' '"Replegar a pestaña"'
screen_shot tooltip-button-shown.png
ask run widget 'document.querySelectorAll(".widget-icon-btn").forEach((button) => button.remove())' >/dev/null
wait_for 100 tooltip_is null || fail "the removed button's tooltip stayed: $(tooltip)"
screen_shot tooltip-button-removed.png

# ---- the detail window's "Cerrar": the window hidden ----
today=$(date +%Y-%m-%d)
call show_detail "{\"item\":{\"id\":\"t1\",\"kind\":\"task\",\"title\":\"Revisar informe\",\"dueAt\":\"$today\",\"notes\":\"\",\"category\":\"Empresa\",\"recurrence\":{\"freq\":\"none\",\"interval\":1,\"weekdays\":[],\"end\":\"never\"},\"repeatEvery\":0,\"status\":\"pending\",\"completedDates\":[],\"createdAt\":\"2026-01-01T00:00:00.000Z\"}}"
line_after 100 0 '^window detail show' >/dev/null || fail "the detail window was not shown"
detail_drawn() { [ "$(page_texts detail '.detail-popup .detail-title strong')" = '["Revisar informe"]' ]; }
wait_for 100 detail_drawn || fail "the detail window never showed the task"
hover detail '.quickadd-head .icon-button[title="Cerrar"]' '"Cerrar"'
screen_shot tooltip-detail-close-shown.png
call hide_detail
wait_for 100 tooltip_is null || fail "the tooltip stayed after its window hid: $(tooltip)"
screen_shot tooltip-detail-hidden.png
stop_harness
echo "ok: tooltips go with their element and their window; screenshots in $shots"
