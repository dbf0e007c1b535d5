#!/usr/bin/env bash
# Sets up, builds the host build and starts lv in this terminal.
# Arguments go to lv: scripts/run.sh --rows 50 -- -H
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host >/dev/null
cmake --build --preset host
exec build/host/lv "$@"
