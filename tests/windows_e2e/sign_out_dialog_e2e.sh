#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness, signed in: "Cerrar sesión"
# in the settings asks through the application's own dialog, titled "Quorvel" and modal to the main
# window; "Cancelar" keeps the session, "Aceptar" ends it and brings up the sign-in window.
# Screenshots of the dialog go to the folder given as $2.
# Usage: sign_out_dialog_e2e.sh path/to/windows_e2e_harness screenshot-folder
set -euo pipefail

harness=$(readlink -f "$1")
shots=$(mkdir -p "$2" && readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness" "$shots"
source "$here/harness.sh"
own_work_folder
desktop_session
# As start_signed_in, once the ended run's web process has let go of the page's storage.
start_harness
line_after 1200 0 '^command main update_reminders ' >/dev/null || fail "the main page never handed its items over"
wait_for 600 page_stored quorvel.tasks || fail "the main page never wrote its stores"
stop_harness
storage_free() { sqlite3 "$(page_storage)" "begin immediate; rollback;"; }
wait_for 300 storage_free || fail "the page's storage stays locked after the program ended"
store_session
start_harness
line_after 1800 0 '^window main show' >/dev/null || fail "with a stored session the main window was not shown"
xdotool windowfocus --sync "$(window_of main)"

# The dialog: a dialog window of the program with no label of its own, kept above the main window.
dialog_window() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$pid" --name '.*' 2>/dev/null); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q '"' && continue
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q '_NET_WM_WINDOW_TYPE_DIALOG' || continue
    xprop -id "$id" WM_TRANSIENT_FOR 2>/dev/null | grep -q "window id # $(printf '0x%x' "$(window_of main)")\$" || continue
    echo "$id"
    return 0
  done
  return 1
}
# Clicks the dialog's button on the left ("Cancelar") or on the right ("Aceptar"): the two share its
# bottom row.
answer() {
  local geometry x y w h
  geometry=$(xdotool getwindowgeometry "$dialog")
  read -r x y < <(sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p' <<<"$geometry")
  read -r w h < <(sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p' <<<"$geometry")
  if [ "$1" = Cancelar ]; then x=$((x + w / 4)); else x=$((x + w * 3 / 4)); fi
  xdotool mousemove "$x" $((y + h - 12)) click 1
}
signed_in() { [ "$(page_texts main '.cloud-account .icon-button[title="Cerrar sesión"]')" != '[]' ]; }
ask_sign_out() {
  signed_in || click_on main '.icon-button[title="Configuración"]'
  wait_for 100 signed_in || fail "the settings never showed the account's sign-out button"
  # A busy page may take its click a while later: clicked again only after five seconds without a dialog.
  for ((try = 0; try < 5; try++)); do
    click_on main '.cloud-account .icon-button[title="Cerrar sesión"]'
    wait_for 50 dialog_window && break
  done
  dialog=$(dialog_window) || fail "no dialog of the program over the main window after 'Cerrar sesión'"
  [ "$(xprop -id "$dialog" WM_NAME)" = 'WM_NAME(STRING) = "Quorvel"' ] || fail "the dialog is titled $(xprop -id "$dialog" WM_NAME)"
}

ask_sign_out
sleep 1  # only for the picture: the dialog paints a moment after it maps
/usr/bin/python3 "$here/../support/screenshot.py" "$shots/sign-out-dialog.png"
answer Cancelar
gone() { ! dialog_window; }
wait_for 100 gone || fail "the dialog stayed after 'Cancelar'"
signed_in || fail "'Cancelar' ended the session"

# "Aceptar" ends the session. The server of the stored session cannot be reached, so the changes not
# sent yet may be asked about next, in a dialog of the same kind: "Aceptar" again. The page answers
# nothing while a dialog is up: only the desktop is looked at meanwhile.
ask_sign_out
answer Aceptar
login_shown() { line_after 1 0 '^window login show' >/dev/null; }
for ((i = 0; i < 300; i++)); do
  login_shown && break
  if dialog=$(dialog_window); then
    /usr/bin/python3 "$here/../support/screenshot.py" "$shots/sign-out-unsent-dialog.png"
    answer Aceptar
    break
  fi
  sleep 0.1
done
wait_for 300 login_shown || fail "after 'Aceptar' the sign-in window was not shown"
stop_harness
echo "ok: 'Cerrar sesión' asked through the program's dialog titled Quorvel; Cancelar kept the session, Aceptar ended it"
