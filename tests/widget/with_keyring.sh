#!/usr/bin/env bash
# Runs a command on a private session bus with a fresh, unlocked gnome-keyring in a temporary home.
# Usage: with_keyring.sh command [args...]
set -euo pipefail
if [ -z "${QUORVEL_KEYRING_INSIDE:-}" ]; then
  export QUORVEL_KEYRING_INSIDE=1
  exec dbus-run-session -- bash "$0" "$@"
fi
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
source "$(dirname "$0")/../support/keyring.sh"
start_unlocked_keyring keyring-password
"$@"
