#!/usr/bin/env bash
# The secrets audit, on a real X server, session bus and gnome-keyring, against the private Dovecot
# and the local cloud service. A full run:
#   - quorvel-host, on the app's own data folder, is given a mail password that the server refuses
#     (the error must not repeat it), then adds bob's and carol's accounts and synchronises them;
#   - the app, with bob's password in the keyring as the account's commands keep it and a stale one
#     for carol, signs in through the login window, synchronises with the service and runs the
#     accounts again: bob's fetches mail that arrived meanwhile, carol's fails and keeps its error.
# Then no secret (every mail password given, the cloud password, every access and refresh token the service
# handed out) may be found in any file under the app's folders (data folder, WebKit's storage, caches,
# configuration; the keyring's own files aside), in the app's output or in quorvel-host's lines, as
# its bytes or in the forms find_secrets.mjs knows.
# Usage: secrets_audit.sh path/to/quorvel path/to/quorvel-host
set -euo pipefail

app=$(readlink -f "$1")
host=$(readlink -f "$2")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
run_on_own_desktop "$app" "$host"
source "$here/../dovecot/private_server.sh"

work=$(mktemp -d)
app_pid=
host_pid=
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; then kill "$host_pid" 2>/dev/null || true; fi
  stop_private_dovecot
  end_started
}
trap cleanup EXIT

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
start_keyring
data="$XDG_DATA_HOME/com.halvik.quorvel"
mkdir -p -m 700 "$data"

mail_password='b"o\b-secret'           # bob's on the private Dovecot: a quote and a backslash
wrong_password='b"o\b-secreto+mal/%'  # a mistyped one, which the server refuses
carol_password='contraseña-secreta'    # carol's: 8-bit bytes
stale_password='contraseña-caducada-9' # what the keyring holds for carol when the app runs
email=ana@example.com password='Nube/Clave+9%x&y'

start_private_dovecot
message() {
  printf 'From: Luis <luis@example.com>\r\nTo: bob@example.com\r\nSubject: %s\r\nDate: %s\r\nMessage-ID: <%s@example.com>\r\n\r\nHola.\r\n' \
    "$1" "$(date -R)" "$1"
}
message Primera | save_mail bob INBOX

# ---- the account added and synchronised through quorvel-host ----
# One JSON line of mail_save_account for the account $1 of the user $2 with the password $3.
save_line() {
  node -e 'const [id, user, port, password] = process.argv.slice(1);
    console.log("mail_save_account " + JSON.stringify({ account: { id, email: `${user}@example.com`, host: "localhost", port: Number(port), username: user }, password }));' \
    "$1" "$2" "$imap_port" "$3"
}
host_lines() { cat "$work/host-out.log" "$work/host-err.log"; }
host_says() { grep -qE "$1" "$work/host-out.log"; }
mkfifo "$work/host-in"
"$host" --data "$data" <"$work/host-in" >"$work/host-out.log" 2>"$work/host-err.log" &
host_pid=$!
exec 3>"$work/host-in"
save_line acc-wrong bob "$wrong_password" >&3
wait_for 300 host_says '^err "Usuario o contraseña incorrectos' || fail "the server's refusal of the password was not the error: $(host_lines)"
save_line acc bob "$mail_password" >&3
wait_for 300 host_says '^ok \{"id":"acc"' || fail "the account was not saved: $(host_lines)"
wait_for 600 host_says '^event mail:updated \[\{"id":"acc"' || fail "the account's run never ended: $(host_lines)"
save_line acc2 carol "$carol_password" >&3
wait_for 300 host_says '^ok \{"id":"acc2"' || fail "carol's account was not saved: $(host_lines)"
runs_ended() { [ "$(grep -c '^event mail:updated ' "$work/host-out.log")" -ge 2 ]; }
wait_for 600 runs_ended || fail "the run of carol's account never ended: $(host_lines)"
echo .quit >&3
exec 3>&-
wait "$host_pid" || fail "quorvel-host ended with an error"
host_pid=
[ "$(sqlite3 -cmd ".timeout 10000" "$data/mail.db" "select count(*) from messages where subject = 'Primera'")" = 1 ] ||
  fail "quorvel-host's run did not store the message"

# The account's commands keep the password in the desktop's credential store; quorvel-host's store is
# in memory, so it is put there as the app would have. Carol's has gone stale meanwhile: the app's
# run of her account fails, and its error is written down.
printf '%s' "$mail_password" | secret-tool store --label="Quorvel" service Quorvel.Mail user acc ||
  fail "the mail password could not be put into the keyring"
printf '%s' "$stale_password" | secret-tool store --label="Quorvel" service Quorvel.Mail user acc2 ||
  fail "carol's password could not be put into the keyring"
message Segunda | save_mail bob INBOX

# ---- the app: a cloud sign-in and sync, and the account's run ----
start_local_cloud
make_account
start_app
wait_for 600 has_tray_item || fail "the tray item never appeared on the session bus"
sign_in_through_login_window
wait_for 300 first_sync_done || fail "the main window never synchronised with the service"
fetched() { [ "$(sqlite3 -cmd ".timeout 10000" "$data/mail.db" "select count(*) from messages where subject = 'Segunda'")" = 1 ]; }
wait_for 600 fetched || fail "the app's run of the account never fetched the new message"
refused() { grep -qF '"lastError":"Usuario o contrase' "$data/mail-accounts.json"; }
wait_for 600 refused || fail "the app's run of carol's account kept no error: $(cat "$data/mail-accounts.json")"
secret-tool lookup service Quorvel.Cloud user refresh-token >/dev/null || fail "no refresh token in the keyring"

# The app and every process it started (WebKit's web and network processes write the storage) end
# before anything is read.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}
started=$(descendants "$app_pid")
stop_app
gone() {
  local p
  for p in $started; do
    if kill -0 "$p" 2>/dev/null; then return 1; fi
  done
}
wait_for 300 gone || fail "the app's processes did not end: $started"
[ -f "$(page_storage)" ] || fail "the page's local storage was never written: nothing to audit"

# ---- the audit ----
curl -sf "$origin/test/tokens?email=$email" >"$work/tokens.json" || fail "the service did not list its tokens"
node -e '
  const fs = require("fs");
  const [tokensFile, mail, wrong, carol, stale, cloud] = process.argv.slice(1);
  const tokens = JSON.parse(fs.readFileSync(tokensFile, "utf8"));
  if (tokens.access.length === 0 || tokens.refresh.length === 0) throw new Error("the service handed out no tokens");
  const secrets = {
    "the mail password": mail,
    "the refused mail password": wrong,
    "the second account password": carol,
    "the second account stale password": stale,
    "the cloud password": cloud,
  };
  tokens.access.forEach((t, i) => (secrets[`access token ${i + 1}`] = t));
  tokens.refresh.forEach((t, i) => (secrets[`refresh token ${i + 1}`] = t));
  console.log(JSON.stringify(secrets));' "$work/tokens.json" "$mail_password" "$wrong_password" "$carol_password" "$stale_password" "$password" >"$work/secrets.json"
rm "$work/tokens.json"

searched=("$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$HOME" "$work/app.log" "$work/host-out.log" "$work/host-err.log")
for entry in "$XDG_DATA_HOME"/*; do
  # gnome-keyring's own files are the credential store.
  [ "$entry" = "$XDG_DATA_HOME/keyrings" ] || searched+=("$entry")
done
if ! node "$here/find_secrets.mjs" "$work/secrets.json" "${searched[@]}" >"$work/finds" 2>"$work/searched"; then
  echo "FAIL: secrets found:" >&2
  cat "$work/finds" >&2
  exit 1
fi
echo "ok: after a mail run and a cloud sign-in and sync, no secret in any file, storage or output line ($(cat "$work/searched"))"
