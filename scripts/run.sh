#!/usr/bin/env bash
# Starts the desktop app from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -x build/quorvel ]; then
  exec build/quorvel "$@"
fi
echo "Quorvel's desktop app is not built yet: the build has only the libraries and tests so far."
