#!/usr/bin/env bash
# Runs a test program on a private X server and session bus, with an unlocked keyring of its own.
set -euo pipefail
if [ -z "${QUORVEL_SESSION_INSIDE:-}" ]; then
  export QUORVEL_SESSION_INSIDE=1
  exec bash "$(dirname "$0")/../support/xvfb_run.sh" dbus-run-session -- bash "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" NO_AT_BRIDGE=1
mkdir -p "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
source "$(dirname "$0")/../support/keyring.sh"
start_unlocked_keyring test
"$@"
