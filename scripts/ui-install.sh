#!/usr/bin/env bash
# Installs the front end's packages, pinned by its lock file, with `npm ci`; does nothing when the
# installed packages already match the lock file (or there is no front end yet).
set -euo pipefail
cd "$(dirname "$0")/../ui" 2>/dev/null || exit 0
[ -f package-lock.json ] || exit 0
stamp=node_modules/.quorvel-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  npm ci --no-audit --no-fund
  cp package-lock.json "$stamp"
fi
