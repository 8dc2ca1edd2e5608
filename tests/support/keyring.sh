# Sourced by the scripts that run with a keyring of their own on a private session bus.
# start_unlocked_keyring PASSWORD: starts gnome-keyring's secret service unlocked with PASSWORD, in
# the home and runtime folder exported now, and returns once the service holds its name on the bus.
# A call to the service before that would have D-Bus start one of its own, with the bus's
# environment instead of ours: the real home's keyrings, locked, and shared with every other run.
start_unlocked_keyring() {
  local env i
  env=$(printf '%s' "$1" | gnome-keyring-daemon --unlock --components=secrets)
  eval "$env"
  for ((i = 0; i < 600; i++)); do
    if gdbus call --session -d org.freedesktop.DBus -o /org/freedesktop/DBus -m org.freedesktop.DBus.NameHasOwner \
      org.freedesktop.secrets 2>/dev/null | grep -q true; then
      return 0
    fi
    sleep 0.1
  done
  echo "the keyring never took its name on the session bus" >&2
  return 1
}
