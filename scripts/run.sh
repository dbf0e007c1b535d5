#!/usr/bin/env bash
# Sets up, builds the host build and starts lv in this terminal.
# Arguments go to lv: scripts/run.sh --rows 50 -- -H
set -euo pipefail
cd "$(dirname "$0")/.."
# Standard output carries lv's own output only (run.sh -- -H | less): the set-up
# and the build report on standard error.
scripts/install-deps.sh >&2
cmake --preset host >/dev/null
cmake --build --preset host >&2
exec build/host/lv "$@"
