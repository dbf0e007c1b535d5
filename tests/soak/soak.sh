#!/bin/bash
# The long soak: lv_soak under AddressSanitizer and UndefinedBehaviorSanitizer
# (the host-sanitize build), seeds from FIRST on for SECONDS, JOBS at once;
# failures are minimised into tests/soak/found/ (review them, fix what they
# show, and commit them as tests). Also plays every script kept there.
#   tests/soak/soak.sh [SECONDS [FIRST [JOBS]]]      (default 1500 20001 4)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-1500} first=${2:-20001} jobs=${3:-4}
build=$root/build/host-sanitize
cd "$root"
cmake --preset host-sanitize >&2
cmake --build "$build" --target lv lvc lv_soak -j "$jobs" >&2
common=(--lv "$build/lv" --lvc "$build/lvc" --fixtures "$root/tests/screen/fixtures" --jobs "$jobs" --timeout 60)
status=0
shopt -s nullglob
found=("$here"/found/*.script)
if [ ${#found[@]} -gt 0 ]; then
    "$build/lv_soak" "${common[@]}" --work "$build/soak-found" --replay "${found[@]}" || status=1
fi
"$build/lv_soak" "${common[@]}" --work "$build/soak" --found "$here/found" --first "$first" --time "$seconds" ||
    status=1
exit $status
