#!/bin/bash
# The search benchmark on the simulated PC: generates the large database, compiles
# it with lvc, builds search-bench against the host build's engine and runs it.
#   bench/search-bench.sh [HOST_BUILD_DIR] [MENUS FANOUT LINES]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build=$(cd "${1:-build/host}" && pwd)
shift || true
work=$(mktemp -d /tmp/lvsearch.XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$here/search-gen.py" "$@" >"$work/big.src"
"$build/lvc" "$work/big.src" -o "$work/BIG.NG"
echo "database: $(stat -c %s "$work/BIG.NG") bytes, $(grep -c '^short' "$work/big.src") short entries"
g++ -std=c++20 -O2 -DLV_HOST=1 -I"$src/src" "$here/search-bench.cpp" "$build/liblv_engine.a" \
    -o "$work/search-bench"
${PERF:-} "$work/search-bench" "$work"
