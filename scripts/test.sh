#!/usr/bin/env bash
# Sets up, builds both builds and runs every test: unit and screen tests on the
# simulated PC, the --over tests again under sanitizers, then the DOS build's
# tests in DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host
cmake --build --preset host
cmake --preset dos
cmake --build --preset dos
status=0
ctest --preset host -j "$(nproc)" || status=1
# once more with no locale and nothing else set, as on a bare machine
env -i PATH="$PATH" HOME="$HOME" ctest --preset host -j "$(nproc)" || status=1
# the --over tests once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (a report ends the program that made it; lv's own go to files the tmux test reads)
cmake --preset host-sanitize
cmake --build --preset host-sanitize
ctest --preset host-sanitize -j "$(nproc)" || status=1
ctest --preset dos || status=1
# a short fuzz run of everything that reads outside input (clang's libFuzzer)
cmake -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
cmake --build build/fuzz
ctest --test-dir build/fuzz --output-on-failure || status=1
exit $status
