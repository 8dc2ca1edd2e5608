#!/usr/bin/env bash
# End to end on a real X server and session bus: the app started as `make run` starts it
# (scripts/run.sh), with the local cloud service in the background as its built-in server. An account
# is made with the six-digit code the terminal shows, and the login window signs in with only the
# address and the password typed, its server switch untouched. The service ends with the app.
# Usage: make_run_sign_in.sh path/to/quorvel
set -euo pipefail

app=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh"
run_on_own_desktop "$app"

work=$(mktemp -d)
app_pid=
run_pid=
stop_all() {
  if [ -n "$run_pid" ]; then kill "$run_pid" 2>/dev/null || true; fi
  end_started
}
trap stop_all EXIT

export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME"
start_keyring

# As `make run` does, on a free port of its own: the terminal's output goes to run.log.
app_cmd=$app
app="$here/../../scripts/run.sh"
QUORVEL_APP=$app_cmd QUORVEL_LOCAL_CLOUD_PORT=0 start_app
run_pid=$app_pid
listening() { grep -q '^listening on ' "$work/app.log"; }
wait_for 300 listening || fail "make run never started the local cloud service"
origin=$(sed -n 's/^listening on //p' "$work/app.log")
cloud_pid=$(pgrep -P "$run_pid" -f 'tests/cloud/main.mjs')
the_app() { pgrep -P "$run_pid" -x quorvel; }
wait_for 300 the_app || fail "make run never started the app"
app_pid=$(the_app)

# A newcomer's account, activated with the code the terminal printed.
email="nuevo@example.com" password="Clave-de-prueba-9"
curl -sf -X POST -H 'content-type: application/json' \
  -d "{\"email\":\"$email\",\"password\":\"$password\",\"displayName\":\"Nuevo\",\"acceptedTerms\":\"2026-10-01\"}" \
  "$origin/api/auth/register" >/dev/null || fail "register was refused"
printed() { grep -q "Código de activación para $email: [0-9]\{6\}" "$work/app.log"; }
wait_for 100 printed || fail "the terminal never showed the activation code"
code=$(sed -n "s/^Código de activación para $email: \([0-9]\{6\}\)$/\1/p" "$work/app.log")
curl -sf -X POST -H 'content-type: application/json' -d "{\"email\":\"$email\",\"code\":\"$code\"}" \
  "$origin/api/auth/verify-email" >/dev/null || fail "activation was refused"

# The login window: the address, Tab, the password, Return; nothing else.
login_only() { [ "$(visible_labels)" = "login " ]; }
main_only() { [ "$(visible_labels)" = "main " ]; }
wait_for 1800 login_only || fail "without a session the visible windows are '$(visible_labels)', not the login window"
# Under heavy load WebKit has been seen to lose typed keys, and the service then refuses the
# sign-in: the form is then made afresh by a click of the tray icon and typed again, at most three
# times, as the other sign-in scripts do.
signed_in=
for attempt in 1 2 3; do
  login=$(window_of login)
  xdotool mousemove --window "$login" 190 60
  # Typed only once the window has the focus: keys sent before went nowhere, and on a busy machine a
  # form was seen holding "om" of the address. Keys go slower at each new try.
  xdotool windowfocus --sync "$login" 2>/dev/null || true
  delay=$((20 * attempt * attempt))
  xdotool type --delay "$delay" "$email"
  xdotool key Tab
  xdotool type --delay "$delay" "$password"
  shot make-run-login
  xdotool key Return
  if wait_for 900 main_only; then signed_in=1; break; fi
  shot "make-run-sign-in-failed-$attempt"
  login_only || break
  gdbus call --session -d "org.kde.StatusNotifierItem-$app_pid-1" -o /StatusNotifierItem \
    -m org.kde.StatusNotifierItem.Activate -- 10 10 >/dev/null || break
  wait_for 300 login_only || break
done
[ -n "$signed_in" ] || fail "after signing in the visible windows are '$(visible_labels)', not the main window"
shot make-run-main
stored_server() { page_value quorvel.cloud | grep -q "\"server\":\"$origin\""; }
wait_for 300 stored_server || fail "the session does not name the local service: $(page_value quorvel.cloud)"

# The service ends with the app.
kill "$app_pid"
ended() { ! kill -0 "$cloud_pid" 2>/dev/null && ! kill -0 "$run_pid" 2>/dev/null; }
wait_for 300 ended || fail "the local cloud service outlived the app"
app_pid= run_pid=
echo "ok: make run started the local cloud service as the built-in server; the login window signed in with address and password only"
