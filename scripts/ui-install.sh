#!/usr/bin/env bash
# Installs the Node packages of the front end (ui/) and of the local cloud service (tests/cloud/),
# each pinned by its lock file, with `npm ci`; a folder whose installed packages already match its
# lock file (or that has none) is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."
for dir in ui tests/cloud; do
  [ -f "$dir/package-lock.json" ] || continue
  stamp=$dir/node_modules/.quorvel-lock
  if [ ! -f "$stamp" ] || ! cmp -s "$dir/package-lock.json" "$stamp"; then
    (cd "$dir" && npm ci --no-audit --no-fund)
    cp "$dir/package-lock.json" "$stamp"
  fi
done
