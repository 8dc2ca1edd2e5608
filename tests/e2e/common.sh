# Helpers of the end-to-end scripts, sourced at their start with `here` set to this folder. The
# helpers use `work` (the script's temporary folder, whose *.log files are shown on failure) and the
# ids of what the script started: `app_pid`, `cloud_pid`, `monitor_pid`, `tray_host_pid`.
source "$here/../support/keyring.sh"

# Runs the calling script again on an X server and a session bus of its own, unless it runs there
# already; called with the script's arguments before it does anything else.
run_on_own_desktop() {
  if [ -z "${QUORVEL_E2E_INSIDE:-}" ]; then
    export QUORVEL_E2E_INSIDE=1
    exec bash "$here/../support/xvfb_run.sh" dbus-run-session -- bash "$0" "$@"
  fi
}

# Ends what the script started and removes its folder: the scripts' trap on EXIT.
end_started() {
  local pid
  for pid in ${app_pid:-} ${cloud_pid:-} ${monitor_pid:-} ${tray_host_pid:-}; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  done
  # On SIGTERM the app ends once its WebKit processes, which write under $work, are gone.
  if [ -n "${app_pid:-}" ]; then wait "$app_pid" 2>/dev/null || true; fi
  remove_work
}

fail() {
  echo "FAIL: $*" >&2
  local log
  for log in "$work"/*.log; do
    [ -f "$log" ] || continue
    echo "--- $(basename "$log") ---" >&2
    cat "$log" >&2 || true
  done
  exit 1
}

# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
  local tries=$1
  shift
  for ((i = 0; i < tries; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  return 1
}

# Whether the app's tray item is on the session bus.
has_tray_item() {
  gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
    "org.kde.StatusNotifierItem-$app_pid-1" | grep -q true
}

# The labels of the app's windows, one per line: all of them, or with --visible only the mapped ones.
window_labels() {
  local id only=()
  [ "${1:-}" = "--visible" ] && only=(--onlyvisible)
  for id in $(xdotool search --all "${only[@]}" --pid "$app_pid" --name '.*' 2>/dev/null || true); do
    xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | sed -n 's/^WM_WINDOW_ROLE(STRING) = "\(.*\)"$/\1/p'
  done | sort -u
}

# The X window id of the mapped window with that label.
window_of() {
  local id
  for id in $(xdotool search --all --onlyvisible --pid "$app_pid" --name '.*' 2>/dev/null || true); do
    if xprop -id "$id" WM_WINDOW_ROLE 2>/dev/null | grep -q "= \"$1\"$"; then echo "$id"; return 0; fi
  done
  return 1
}

# Removes the temporary folder. The web processes of a harness that was killed without its own end
# go a moment after it and may still be writing their caches there, so the removal is tried until
# nothing is left.
remove_work() {
  wait_for 100 rm -rf "$work" || true
}

# Starts the app in the background (its output goes to app.log) and stops it again.
# Starts the app on a desktop with a tray host, as the desktops it is made for have: without one the
# app would click its own tray icon once a moment after start, at a time of its own choosing, which
# is for e2e_tray_fallback to prove and would only upset what these scripts do meanwhile.
start_app() {
  if [ -z "${tray_host_pid:-}" ]; then
    /usr/bin/python3 "$here/../support/tray_host.py" >"$work/tray-host.out" 2>>"$work/tray-host.log" &
    tray_host_pid=$!
    tray_host_ready() { grep -q '^ready$' "$work/tray-host.out"; }
    wait_for 300 tray_host_ready || fail "the tests' tray host did not start"
  fi
  "$app" >>"$work/app.log" 2>&1 &
  app_pid=$!
}
stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# The page's local storage: WebKit's sqlite file under XDG_DATA_HOME, made by the app's first run.
page_storage() {
  echo "$XDG_DATA_HOME/com.halvik.quorvel/webview/data/localstorage/quorvel_localhost_0.localstorage"
}
# The processes that hold the page's local storage (or its log) open, one id a line: the app's
# WebKit network process while it runs, and for a moment after the app was killed without its own
# end. Every process's open files are read by one `find`: a `readlink` per file descriptor costs a
# process each, which on a machine running other suites (tens of thousands of descriptors) made one
# look take minutes.
storage_holders() {
  local file
  file=$(page_storage)
  # A process that ends while it is read makes find complain and fail: it holds nothing then.
  { find /proc/[0-9]*/fd -mindepth 1 -maxdepth 1 -type l -printf '%l\t%p\n' 2>/dev/null || true; } |
    awk -F '\t' -v file="$file" '$1 == file || $1 == file "-wal" || $1 == file "-shm" { split($2, part, "/"); print part[3] }' |
    sort -u
}
storage_free() { [ -z "$(storage_holders)" ]; }
# Waits until no process holds the page's storage, before a script writes it while the app is not
# running.
wait_storage_free() {
  wait_for 300 storage_free || fail "the page's storage is still held by: $(storage_holders)"
}
# Runs sqlite3 on the page's storage. WebKit may hold it locked for a moment while it commits what a
# page stored: the statement waits for the lock up to ten seconds instead of failing at once.
page_sql() {
  sqlite3 -cmd ".timeout 10000" "$(page_storage)" "$@"
}
# Whether the page has stored the key $1.
page_stored() {
  [ "$(page_sql "select count(*) from ItemTable where key = '$1'")" = 1 ]
}
# Stores $2 under the key $1 while the app is not running (local storage keeps its values as UTF-16
# text). The statement goes in on standard input: a large value does not fit on a command line.
page_put() {
  local hex
  wait_storage_free
  hex=$(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE | od -An -vtx1 | tr -d ' \n')
  page_sql <<<"insert or replace into ItemTable (key, value) values ('$1', cast(x'$hex' as blob));"
}
# The text the page stored under the key $1 (empty when there is none).
page_value() {
  page_sql "select hex(value) from ItemTable where key = '$1'" | perl -ne 'chomp; print pack("H*", $_)' |
    iconv -f UTF-16LE -t UTF-8
}
# A signed-in user as the page keeps it, and the session's refresh token in the keyring (a server
# that cannot be reached leaves the session signed in, offline).
store_session() {
  page_put quorvel.cloud '{"server":"http://127.0.0.1:9","user":{"id":"u1","email":"ana@example.com","displayName":"Ana"},"deviceId":"00000000-0000-4000-8000-000000000001","cursor":0,"snapshot":{}}'
  printf 'refresh-e2e' | secret-tool store --label="Quorvel" service Quorvel.Cloud user refresh-token ||
    fail "the refresh token could not be put into the keyring"
}

# A keyring of the session's own, unlocked, holding the app's secrets under $work.
start_keyring() {
  export HOME="$work/home" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
  start_unlocked_keyring keyring-password || fail "the keyring did not start"
}

# Keeps a picture of the screen as $QUORVEL_E2E_SHOTS/$1.png when that folder is asked for.
shot() {
  [ -n "${QUORVEL_E2E_SHOTS:-}" ] || return 0
  mkdir -p "$QUORVEL_E2E_SHOTS"
  sleep 1  # only for the picture: let the views paint what they have done
  /usr/bin/python3 "$here/../support/screenshot.py" "$QUORVEL_E2E_SHOTS/$1.png" || true
}

# The local cloud service with its test controls on a free loopback port (its output goes to
# cloud.log); sets `cloud_pid` and `origin`.
start_local_cloud() {
  node "$here/../cloud/main.mjs" --data "$work/cloud" --port 0 --test-controls >"$work/cloud.log" 2>&1 &
  cloud_pid=$!
  listening() { grep -q '^listening on ' "$work/cloud.log"; }
  wait_for 100 listening || fail "the local cloud service did not start"
  origin=$(sed -n 's/^listening on //p' "$work/cloud.log")
}

# Makes the account $email with $password through the service and activates it.
make_account() {
  api() { curl -sf -X POST -H 'content-type: application/json' -d "$2" "$origin$1"; }
  api /api/auth/register "{\"email\":\"$email\",\"password\":\"$password\",\"displayName\":\"Ana\",\"acceptedTerms\":\"2026-10-01\"}" ||
    fail "register was refused"
  local code
  code=$(curl -sf "$origin/test/codes?email=$email" | sed -n 's/.*"activation":"\([0-9]*\)".*/\1/p')
  api /api/auth/verify-email "{\"email\":\"$email\",\"code\":\"$code\"}" >/dev/null || fail "activation was refused"
}

visible_labels() { window_labels --visible | tr '\n' ' '; }

# With the app started and no session, signs in as $email with $password in the login window, with
# the service's origin typed into its server switch, and waits until only the main window shows.
sign_in_through_login_window() {
  login_only() { [ "$(visible_labels)" = "login " ]; }
  main_only() { [ "$(visible_labels)" = "main " ]; }
  wait_for 300 login_only || fail "without a session the visible windows are '$(visible_labels)', not the login window"
  local attempt
  for attempt in 1 2 3; do
    login_try=$attempt fill_login_form
    # Signing in asks the service, then the main window loads its data before it shows: on a machine
    # busy with other builds that has taken over half a minute, so the bound is generous.
    wait_for 450 main_only && { shot main-shown; return 0; }
    # On a machine under heavy load WebKit has been seen to lose some of the keys xdotool sends (a
    # password of 16 characters arrived as 12), and the service refused the sign-in. The form is then
    # made afresh, as a click of the tray icon does without a session, and typed once more, each
    # time with more time between the keys; a sign-in that fails for any other cause fails every
    # time.
    shot "login-failed-$attempt"
    [ "$attempt" -lt 3 ] && login_only || break
    gdbus call --session -d "org.kde.StatusNotifierItem-$app_pid-1" -o /StatusNotifierItem \
      -m org.kde.StatusNotifierItem.Activate -- 10 10 >/dev/null || break
  done
  fail "after signing in the visible windows are '$(visible_labels)', not the main window"
}

# Types $email, $password and the service's origin into a fresh sign-in form and presses Return.
fill_login_form() {
  local login before
  login=$(window_of login)
  # The window fits its card: wait until its height settles. (A page still loading may have sized the
  # window before its card was laid out; no sign-in card is under 200 px.)
  height() { xdotool getwindowgeometry "$login" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p'; }
  settled() { local h; h=$(height); sleep 0.3; [ "$h" = "$(height)" ] && [ "$h" -lt 600 ] && [ "$h" -ge 200 ]; }
  wait_for 100 settled || fail "the login window never fitted its card (height $(height))"
  # A form made afresh is as high as the first one was: until then the window still has the last
  # form's height, with its server field open and its error line.
  if [ -n "${login_fresh_height:-}" ]; then
    fresh() { [ "$(height)" = "$login_fresh_height" ] && settled; }
    wait_for 100 fresh || fail "the sign-in form was not made afresh (height $(height), first $login_fresh_height)"
  fi
  login_fresh_height=$(height)
  shot login-shown

  # The e-mail field has the focus; Tab goes on to the password.
  xdotool mousemove --window "$login" 190 60
  xdotool windowfocus --sync "$login" 2>/dev/null || true
  # Keys go slower at each new try of the sign-in (see sign_in_through_login_window).
  local delay=$((20 * ${login_try:-1} * ${login_try:-1}))
  xdotool type --delay "$delay" "$email"
  xdotool key Tab
  xdotool type --delay "$delay" "$password"
  # The server switch is the last line of the card: pressed, it turns into a field with the focus,
  # and the window grows with it.
  before=$(height)
  xdotool mousemove --window "$login" 190 $((before - 35)) click 1
  grown() { [ "$(height)" -gt "$before" ]; }
  wait_for 100 grown || { shot switch-not-opened; fail "the server switch did not open its field"; }
  xdotool key ctrl+a
  xdotool type --delay "$delay" "$origin"
  shot login-filled
  xdotool key Return
}

# Whether the service holds a settings record of $email: the main window's first push.
first_sync_done() { curl -sf "$origin/test/records?email=$email" | grep -q '"kind":"settings"'; }

# A notification server of the desktop's own kind that prints every notification it is given to
# notify.log; sets `monitor_pid`.
start_notification_server() {
  dunst -print -conf /dev/null >"$work/notify.log" 2>&1 &
  monitor_pid=$!
  server_up() {
    gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
      org.freedesktop.Notifications | grep -q true
  }
  wait_for 300 server_up || fail "the notification server never took its name on the session bus"
}
