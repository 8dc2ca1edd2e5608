#!/usr/bin/env bash
# End to end on a real X server, session bus and gnome-keyring, against the local cloud service:
# an activated account signs in through the login window (e-mail, password, and the local server
# typed into its server switch), the login window goes, the main window appears, and the refresh
# token is in the keyring and in no file under the app's folders.
# Usage: cloud_sign_in.sh path/to/quorvel   (QUORVEL_E2E_SHOTS=DIR keeps screenshots)
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
run_on_own_desktop "$app"

work=$(mktemp -d)
app_pid=
trap end_started EXIT

export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
start_unlocked_keyring keyring-password || fail "the keyring did not start"

# The local cloud service on a free loopback port, with an account made and activated through it.
start_local_cloud
email=ana@example.com password=Secreta123x
make_account

start_app
wait_for 600 has_tray_item || fail "the tray item never appeared on the session bus"
sign_in_through_login_window

# The main window synchronises at once: its first push brings the shared settings to the account. A
# refresh token serves once, so it is read after that first sync has refreshed the session.
wait_for 300 first_sync_done || { shot not-synced; fail "the main window never synchronised with the service"; }
token=$(secret-tool lookup service Quorvel.Cloud user refresh-token) || fail "no refresh token in the keyring"
[ -n "$token" ] || fail "the refresh token in the keyring is empty"
if grep -rlF "$token" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" 2>/dev/null; then
  fail "the refresh token is written in the files above"
fi
# The session the main window holds is the service's: the token refreshes there.
curl -sf -X POST -H 'content-type: application/json' -d "{\"refreshToken\":\"$token\"}" "$origin/api/auth/refresh" >/dev/null ||
  fail "the stored refresh token is not valid at the service"

kill "$app_pid"
wait "$app_pid" 2>/dev/null || true
app_pid=
echo "ok: signed in through the login window; the main window appeared and synchronised; the refresh token is only in the keyring"
