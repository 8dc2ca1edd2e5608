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
