# Helpers of the end-to-end scripts, sourced after they set `work` (their temporary folder, whose
# *.log files are shown on failure) and, once the app runs, `app_pid`.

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

# Removes the temporary folder. The app's web processes end a moment after the app and may still be
# writing their caches there, so the removal is tried until nothing is left.
remove_work() {
  wait_for 100 rm -rf "$work" || true
}

# Starts the app in the background (its output goes to app.log) and stops it again.
start_app() {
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
# Whether the page has stored the key $1.
page_stored() {
  [ "$(sqlite3 "$(page_storage)" "select count(*) from ItemTable where key = '$1'")" = 1 ]
}
# Stores $2 under the key $1 while the app is not running (local storage keeps its values as UTF-16
# text).
page_put() {
  local hex
  hex=$(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE | od -An -vtx1 | tr -d ' \n')
  sqlite3 "$(page_storage)" "insert or replace into ItemTable (key, value) values ('$1', cast(x'$hex' as blob))"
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
  eval "$(printf 'keyring-password' | gnome-keyring-daemon --unlock --components=secrets)"
}
