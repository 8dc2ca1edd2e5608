#!/usr/bin/env bash
# End to end on a real X server and session bus, through windows_harness (the desktop program that
# prints what the back end does), against the private Dovecot of tests/dovecot reached through a
# relay that slows what the server sends, so that a run lasts long enough to be watched:
#   - an IMAP account is typed into the settings' mail accounts panel, its connection is tested, the
#     row shows the run as it goes and the account's figures once it ends;
#   - the mail viewer finds a message by a word of its subject, reads it, and makes a task of it in
#     the editor, which the reminders get once it is saved;
#   - a message with markup and script in its sender, subject and body is listed and read as text.
# Screenshots of the panel, the viewer and the editor go to the folder given as $2.
# Usage: mail_e2e.sh path/to/windows_e2e_harness screenshot-folder
set -euo pipefail

harness=$(readlink -f "$1")
shots=$(mkdir -p "$2" && readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../e2e/common.sh"
run_on_own_desktop "$harness" "$shots"

work=$(mktemp -d)
pid=
relay_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  for p in $pid $relay_pid; do
    if kill -0 "$p" 2>/dev/null; then kill "$p" 2>/dev/null || true; fi
  done
  stop_private_dovecot
  remove_work
}
trap cleanup EXIT

source "$here/harness.sh"
source "$here/../dovecot/private_server.sh"
desktop_session

# ---- the mail server ----
start_private_dovecot

save() { save_mail alice "$1"; }
subject="Presupuesto trimestral de marketing"
save INBOX <<EOF
From: Luis Pérez <luis@example.com>
To: alice@example.com
Subject: $subject
Date: $(date -R -d '1 hour ago')
Message-ID: <presupuesto-e2e@example.com>
Content-Type: text/plain; charset=utf-8

Hola Alice:
te paso el presupuesto del trimestre <b>para revisar</b> antes del viernes.
EOF
save INBOX <<EOF
From: Org <org@example.com>
To: alice@example.com
Subject: Revisión de objetivos
Date: $(date -R -d '2 hours ago')
Message-ID: <revision-e2e@example.com>
Content-Type: text/calendar; method=REQUEST; charset=utf-8

BEGIN:VCALENDAR
METHOD:REQUEST
BEGIN:VEVENT
UID:revision-e2e
SUMMARY:Revisión de objetivos
DTSTART:$(date -u -d tomorrow +%Y%m%dT100000Z)
END:VEVENT
END:VCALENDAR
EOF
# The newest message carries markup and script in its sender, subject and body: the viewer shows
# them as text and makes no element of them.
hostile_subject='Aviso <img src=x data-hostile onerror="window.__hostile = 1"> urgente'
save INBOX <<EOF
From: "<b data-hostile>Jefe</b>" <jefe@example.com>
To: alice@example.com
Subject: $hostile_subject
Date: $(date -R -d '30 minutes ago')
Message-ID: <aviso-e2e@example.com>
Content-Type: text/plain; charset=utf-8

<script data-hostile>window.__hostile = 1</script><a data-hostile href="javascript:window.__hostile = 1">pulsa</a>
EOF
# An archive of larger messages: the run fetches them in several batches.
filler=$(head -c 6000 /dev/zero | tr '\0' 'x' | fold -w 76)
archived=100
for ((i = 1; i <= archived; i++)); do
  printf 'From: Archivo <archivo@example.com>\nSubject: Archivado %d\nDate: %s\nMessage-ID: <archivo-%d@example.com>\n\n%s\n' \
    "$i" "$(date -R -d "$((i + 30)) days ago")" "$i" "$filler" | save Archivo/2024
done

# What the server sends passes at 60 KB/s: the archive takes about ten seconds to arrive.
node "$here/../dovecot/slow_relay.mjs" "$imap_port" 60000 >"$work/relay.out" 2>>"$work/relay.log" &
relay_pid=$!
relay_port() { sed -n 's/^listening //p' "$work/relay.out"; }
wait_for 300 grep -q '^listening ' "$work/relay.out" || fail "the relay did not start"
port=$(relay_port)

# ---- the program, signed in ----
start_signed_in

# Waits up to $1 tenths of a second until the texts of $2 in the main page are the JSON list $3.
texts_are() {
  local tries=$1
  for ((i = 0; i < tries; i++)); do
    [ "$(page_texts main "$2")" = "$3" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits up to $1 tenths of a second until the JSON list of the texts of $2 in the main page matches
# the extended regular expression $3 (a whole text is "$3" with its quotes).
some_text_matches() {
  local tries=$1
  for ((i = 0; i < tries; i++)); do
    page_texts main "$2" | grep -qE "$3" && return 0
    sleep 0.1
  done
  return 1
}
# Clicks the field $1 of the main page and types $2 over what it holds.
fill_in() {
  click_on main "$1"
  type_into main "$1" "$2" || fail "the typed text never reached $1"
}

# ---- the accounts panel ----
# A busy page may take its click seconds later: each try waits a second longer than the one before,
# so a slow page is not clicked again (which would close the sheet) while it still has the last click
# to take.
for ((try = 0; try < 10; try++)); do
  click_on main '.top-actions [title="Configuración"]'
  texts_are $((10 * (try + 1))) '.mail-settings-title' '["Cuentas de correo"]' && break
done
texts_are 100 '.mail-settings-title' '["Cuentas de correo"]' || fail "the settings show no mail accounts panel"
# The add button's click too is tried again as the panel's was, each try waiting longer; the open
# form takes the button's place, so a click the page took late is never followed by another.
form_open() { texts_are 1 '.mail-account-form button[type=submit]' '["Conectar"]'; }
for ((try = 0; try < 10; try++)); do
  form_open && break
  [ "$(ask spot main '.mail-settings > .ghost-btn')" != null ] && click_on main '.mail-settings > .ghost-btn'
  texts_are $((10 * (try + 1))) '.mail-account-form button[type=submit]' '["Conectar"]' && break
done
texts_are 100 '.mail-account-form button[type=submit]' '["Conectar"]' || fail "the add form did not open"
fill_in '.mail-account-form input[type=email]' alice@example.com
[ "$(field_value main '.mail-account-form input[type=text]')" = '"mail.example.com"' ] || fail "the host was not guessed from the address"
fill_in '.mail-account-form input[type=password]' alice-secret
fill_in '.mail-account-form input[type=text]' 127.0.0.1
fill_in '.mail-account-form input[type=number]' "$port"
fill_in '.mail-account-form .mail-form-row:nth-child(4) input[type=text]' alice
from=$(mark)
click_on main '.mail-account-form button[type=submit]'
line_after 100 "$from" '^command main mail_save_account ' >/dev/null || fail "Conectar sent no mail_save_account"
# The connection test passes, the account is stored and its run starts; the row shows the run.
line_after 1200 "$from" '^event mail:progress ' >/dev/null || fail "the run of the new account sent no progress"
some_text_matches 600 '.mail-account .mail-account-status' 'Descargando [^:]+: [0-9.]+ de [0-9.]+' ||
  fail "the row never showed the run's progress: $(page_texts main '.mail-account')"
[ "$(page_texts main '.mail-settings-head button')" = '["Sincronizando…"]' ] || fail "the sync button does not show the run"
ask spot main '.mail-account' >/dev/null  # the row in the middle of the picture
shot main mail-panel-syncing.png
line_after 1800 "$from" '^event mail:updated ' >/dev/null || fail "the run never ended"
total=$((archived + 3))
some_text_matches 300 '.mail-account-stats' "\"$total correos · 1 reunión · [0-9]+ carpetas · [0-9.]+ (KB|MB)\"" ||
  fail "the row does not show the account's figures: $(page_texts main '.mail-account')"
some_text_matches 100 '.mail-account .mail-account-status' '"Sincronizada hace ' || fail "the row does not say the account is synchronised"
ask spot main '.mail-account' >/dev/null
shot main mail-panel-synced.png

# ---- the viewer ----
click_on main '.settings-sheet .sheet-head .icon-button'
texts_are 100 '.settings-sheet' '[]' || fail "the settings did not close"
click_on main '.top-actions [title="Correo"]'
some_text_matches 100 '.mail-row-subject' "$subject" || fail "the viewer does not list the new account's mail"
no_hostile_element() { [ "$(page_texts main '[data-hostile]')" = '[]' ]; }
some_text_matches 100 '.mail-row-subject' 'Aviso <img src=x data-hostile onerror=\\"window.__hostile = 1\\"> urgente' ||
  fail "the hostile subject is not listed as its text: $(page_texts main '.mail-row-subject')"
some_text_matches 100 '.mail-row' '<b data-hostile>Jefe</b>' || fail "the hostile sender is not listed as its text"
click_on main '.mail-row'
some_text_matches 100 '.mail-read-body' '<script data-hostile>window.__hostile = 1</script><a data-hostile href=' ||
  fail "the hostile body is not shown as its text: $(page_texts main '.mail-read-body')"
no_hostile_element || fail "the viewer made elements of the message: $(page_texts main '[data-hostile]')"
shot main mail-viewer-hostile.png
click_on main '.mail-sheet [title="Volver"]'
list_shown() { [ "$(page_texts main '.mail-search input')" != '[]' ]; }
wait_for 100 list_shown || fail "Volver did not go back to the list"
from=$(mark)
fill_in '.mail-search input' Presupuesto
line_after 100 "$from" '^command main mail_messages .*"query":"Presupuesto"' >/dev/null || fail "the search was not asked for"
texts_are 100 '.mail-row-subject' "[\"$subject\"]" || fail "the search does not show the one message: $(page_texts main '.mail-row-subject')"
shot main mail-viewer-search.png
click_on main '.mail-row'
texts_are 100 '.mail-read h3' "[\"$subject\"]" || fail "the message did not open"
some_text_matches 50 '.mail-read-body' 'el presupuesto del trimestre <b>para revisar</b>' || fail "the body is not shown as its text"
shot main mail-viewer-read.png

# ---- a task from the mail ----
click_on main '.mail-sheet .sheet-actions .primary'
for ((i = 0; i < 100; i++)); do
  [ "$(field_value main '.task-editor input')" = "\"$subject\"" ] && break
  sleep 0.1
done
[ "$(field_value main '.task-editor input')" = "\"$subject\"" ] || fail "Crear tarea did not open the editor on the mail's subject"
sleep 1 # only for the picture: the sheet is drawn a moment after its fields exist
shot main mail-task-editor.png
from=$(mark)
click_on main '.task-editor .sheet-actions .primary'
handed_over 300 "$from" "$subject" "{\"kind\":\"task\",\"dueAt\":\"$(date +%Y-%m-%d)\",\"status\":\"pending\"}" ||
  fail "the task made from the mail was not handed to the reminders as a pending task of today"
stop_harness
echo "ok: an account added in the panel synchronised, and a message found, read and made a task; screenshots in $shots"
