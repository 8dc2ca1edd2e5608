#!/usr/bin/env bash
# End to end on a real X server, session bus and gnome-keyring, against the local cloud service:
# an activated account signs in through the login window (e-mail, password, and the local server
# typed into its server switch), the login window goes, the main window appears, and the refresh
# token is in the keyring and in no file under the app's folders.
# Usage: cloud_sign_in.sh path/to/quorvel   (QUORVEL_E2E_SHOTS=DIR keeps screenshots when xwd is there)
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${QUORVEL_E2E_INSIDE:-}" ]; then
  export QUORVEL_E2E_INSIDE=1
  exec bash "$here/../support/xvfb_run.sh" dbus-run-session -- bash "$0" "$app"
fi

work=$(mktemp -d)
app_pid=
cloud_pid=
cleanup() {
  for pid in $app_pid $cloud_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  done
  remove_work
}
trap cleanup EXIT

source "$here/common.sh"

shot() {
  if [ -n "${QUORVEL_E2E_SHOTS:-}" ] && command -v xwd >/dev/null && command -v convert >/dev/null; then
    mkdir -p "$QUORVEL_E2E_SHOTS"
    sleep 1  # only for the picture: let the view paint what it has done
    xwd -root -silent | convert xwd:- "$QUORVEL_E2E_SHOTS/$1.png" || true
  fi
}

export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/run" NO_AT_BRIDGE=1
mkdir -p "$HOME" "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
eval "$(printf 'keyring-password' | gnome-keyring-daemon --unlock --components=secrets)"

# The local cloud service on a free loopback port, with an account made and activated through it.
node "$here/../cloud/main.mjs" --data "$work/cloud" --port 0 --test-controls >"$work/cloud.log" 2>&1 &
cloud_pid=$!
listening() { grep -q '^listening on ' "$work/cloud.log"; }
wait_for 100 listening || fail "the local cloud service did not start"
origin=$(sed -n 's/^listening on //p' "$work/cloud.log")
email=ana@example.com password=Secreta123x
api() { curl -sf -X POST -H 'content-type: application/json' -d "$2" "$origin$1"; }
api /api/auth/register "{\"email\":\"$email\",\"password\":\"$password\",\"displayName\":\"Ana\",\"acceptedTerms\":\"2026-10-01\"}" ||
  fail "register was refused"
code=$(curl -sf "$origin/test/codes?email=$email" | sed -n 's/.*"activation":"\([0-9]*\)".*/\1/p')
api /api/auth/verify-email "{\"email\":\"$email\",\"code\":\"$code\"}" >/dev/null || fail "activation was refused"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for 600 has_tray_item || fail "the tray item never appeared on the session bus"
visible_labels() { window_labels --visible | tr '\n' ' '; }

# No session yet: the main window asks for the login window.
login_only() { [ "$(visible_labels)" = "login " ]; }
wait_for 300 login_only || fail "without a session the visible windows are '$(visible_labels)', not the login window"
login=$(window_of login)
# The window fits its card: wait until its height settles.
height() { xdotool getwindowgeometry "$login" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p'; }
settled() { local h; h=$(height); sleep 0.3; [ "$h" = "$(height)" ] && [ "$h" -lt 600 ]; }
wait_for 100 settled || fail "the login window never fitted its card (height $(height))"
shot login-shown

# The e-mail field has the focus; Tab goes on to the password.
xdotool mousemove --window "$login" 190 60
xdotool windowfocus --sync "$login" 2>/dev/null || true
xdotool type --delay 20 "$email"
xdotool key Tab
xdotool type --delay 20 "$password"
# The server switch is the last line of the card: pressed, it turns into a field with the focus,
# and the window grows with it.
before=$(height)
xdotool mousemove --window "$login" 190 $((before - 35)) click 1
grown() { [ "$(height)" -gt "$before" ]; }
wait_for 100 grown || { shot switch-not-opened; fail "the server switch did not open its field"; }
xdotool key ctrl+a
xdotool type --delay 20 "$origin"
shot login-filled
xdotool key Return

main_only() { [ "$(visible_labels)" = "main " ]; }
wait_for 300 main_only || { shot login-failed; fail "after signing in the visible windows are '$(visible_labels)', not the main window"; }
shot main-shown

# The main window synchronises at once: its first push brings the shared settings to the account. A
# refresh token serves once, so it is read after that first sync has refreshed the session.
synced() { curl -sf "$origin/test/records?email=$email" | grep -q '"kind":"settings"'; }
wait_for 300 synced || { shot not-synced; fail "the main window never synchronised with the service"; }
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
