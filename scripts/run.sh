#!/usr/bin/env bash
# Starts the desktop app from build/ with the local cloud service (tests/cloud) as its built-in
# server for this run, so that a newcomer can create an account and sign in on this computer. The
# service is started in the background unless one already answers on its port
# (QUORVEL_LOCAL_CLOUD_PORT, 8787; 0 takes a free one), prints here the six-digit codes it would
# mail, and ends with the app. An installed app keeps the product's server.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -x "${QUORVEL_APP:-build/quorvel}" ]; then
  echo "Quorvel's desktop app is not built yet: the build has only the libraries and tests so far."
  exit 1
fi

port=${QUORVEL_LOCAL_CLOUD_PORT:-8787}
cloud_pid=
tail_pid=
log=$(mktemp)
end_cloud() {
  if [ -n "$cloud_pid" ]; then kill "$cloud_pid" 2>/dev/null || true; wait "$cloud_pid" 2>/dev/null || true; fi
  if [ -n "$tail_pid" ]; then kill "$tail_pid" 2>/dev/null || true; fi
  rm -f "$log"
}
trap end_cloud EXIT

answers() { [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 2 "http://127.0.0.1:$1/" || true)" != 000 ]; }
if [ "$port" != 0 ] && answers "$port"; then
  origin="http://127.0.0.1:$port"
  echo "The local cloud service already answers on $origin."
else
  node tests/cloud/main.mjs --port "$port" >"$log" 2>&1 &
  cloud_pid=$!
  tail -n +1 -f --pid="$cloud_pid" "$log" &
  tail_pid=$!
  origin=
  for ((i = 0; i < 300; i++)); do
    kill -0 "$cloud_pid" 2>/dev/null || { echo "The local cloud service did not start." >&2; exit 1; }
    origin=$(sed -n 's/^listening on //p' "$log")
    [ -n "$origin" ] && break
    sleep 0.1
  done
  [ -n "$origin" ] || { echo "The local cloud service did not start within 30 s." >&2; exit 1; }
fi

set +e
QUORVEL_SERVER=$origin "${QUORVEL_APP:-build/quorvel}" "$@"
code=$?
set -e
exit "$code"
