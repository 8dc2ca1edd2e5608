#!/usr/bin/env bash
# Runs a command on an X server of its own. The server picks a free display number itself
# (-displayfd), so any number of these can start at once without racing for a display, as
# `xvfb-run -a` does. The server ends with the command; the command's exit code is returned.
# Usage: xvfb_run.sh [--screen WxHxD] command [args...]
set -euo pipefail
screen=1280x1024x24
if [ "${1:-}" = "--screen" ]; then
  screen=$2
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: xvfb_run.sh [--screen WxHxD] command [args...]" >&2; exit 2; }

dir=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb_pid=$!
# The server writes its display number once it accepts connections; if it dies first, the read
# sees end of file.
display=
read -r display <"$dir/display" || true
if [ -z "$display" ]; then
  echo "xvfb_run.sh: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2 || true
  exit 1
fi
export DISPLAY=":$display"
unset WAYLAND_DISPLAY
status=0
"$@" || status=$?
exit "$status"
