#!/usr/bin/env bash
# Sets up, builds both builds and runs every test: unit and screen tests on the
# simulated PC, then the DOS build's tests in DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host
cmake --build --preset host
cmake --preset dos
cmake --build --preset dos
status=0
ctest --preset host -j "$(nproc)" || status=1
ctest --preset dos || status=1
exit $status
