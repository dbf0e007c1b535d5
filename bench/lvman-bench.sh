#!/bin/bash
# lvman on this machine's manual: the time to build sections 2 and 3 and all
# sections from nothing (every core), again with every page in the cache, and
# lv's check at start (--if-changed, nothing changed); each database's size
# against the compressed pages it holds; Auto-Lookup (the all-short-entries
# search) on MAN2.NG and MAN1.NG on the simulated PC, and with DOS_BUILD_DIR
# on MAN2.NG in DOSBox at CYCLES (20000) through bench/search-dosbox.sh.
# JOBS=N renders N pages at a time (default: lvman's, one a CPU).
#   bench/lvman-bench.sh [HOST_BUILD_DIR [DOS_BUILD_DIR [CYCLES]]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build=$(cd "${1:-build/host}" && pwd)
dosb=${2:-}
cycles=${3:-20000}
work=$(mktemp -d /tmp/lvmanbench.XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT
export LC_ALL=C
seconds() { local s=$EPOCHREALTIME; "$@" >/dev/null 2>&1 || true; awk "BEGIN {printf \"%.2f\", $EPOCHREALTIME - $s}"; }

jobs=()
[ -n "${JOBS:-}" ] && jobs=(-j "$JOBS")
lvman() { "$build/lvman" "${jobs[@]}" "$@"; }
echo "cores: $(nproc), jobs: ${JOBS:-one a CPU}; manpath: $(manpath -q)"
pages() {  # the page files of sections $1 (e.g. 23) in the manpath, and their bytes
    local d
    for d in $(manpath -q | tr : ' '); do
        find "$d" -maxdepth 1 -type d -name "man[$1]*" -exec find {} -maxdepth 1 \( -type f -o -type l \) \;
    done
}
for s in 168 23 45 7; do
    n=$(pages $s | wc -l)
    # each file once: links and the pages they name are one
    bytes=$(pages $s | xargs -r stat -L -c '%d:%i %s' 2>/dev/null | sort -u | awk '{t += $2} END {print t + 0}')
    echo "sections $s: $n page files, $bytes bytes compressed"
    echo "$bytes" >"$work/bytes.$s"
done

t=$(seconds lvman -q -o "$work/23" 2 3)
echo "sections 2 and 3 from nothing: $t s"
t=$(seconds lvman -q -o "$work/23" 2 3)
echo "sections 2 and 3 again, every page in the cache: $t s"
t=$(seconds lvman -q -o "$work/all")
echo "all sections from nothing: $t s"
t=$(seconds lvman -q -o "$work/all")
echo "all sections again, every page in the cache: $t s"
t=$(seconds lvman -q --if-changed -o "$work/all")
echo "lv's check at start, nothing changed (lvman --if-changed): $t s"
for f in MAN1:168 MAN2:23 MAN4:45 MAN7:7; do
    db=${f%:*} s=${f#*:}
    size=$(stat -c %s "$work/all/$db.NG")
    # the second credit line: "N pages under M names."
    names=$(dd if="$work/all/$db.NG" bs=1 skip=114 count=66 2>/dev/null | tr -d '\0' | sed 's/\. *$//')
    echo "$db.NG: $size bytes, $(awk "BEGIN {printf \"%.2f\", $size / $(cat "$work/bytes.$s")}") x the compressed pages;" \
         "$names; cache $(stat -c %s "$work/all/.lvman/$db.NG.cache") bytes"
done

g++ -std=c++20 -O2 -DLV_HOST=1 -I"$src/src" "$here/search-bench.cpp" "$build/liblv_engine.a" -o "$work/search-bench"
for run in "MAN2.NG printf" "MAN2.NG zzqqxx" "MAN1.NG tar" "MAN1.NG zzqqxx"; do
    set -- $run
    echo "--- Auto-Lookup of \"$2\" on $1, simulated PC:"
    "$work/search-bench" "$work/all" "$1" "$2" | grep -v '^ratio'
done

if [ -n "$dosb" ]; then
    for word in printf zzqqxx; do
        echo "--- Auto-Lookup of \"$word\" on MAN2.NG, DOSBox at $cycles cycles:"
        DB="$work/all/MAN2.NG" WORD=$word STEP=1 SNAPS=300 \
            "$here/search-dosbox.sh" "$build" "$dosb" "$cycles" 2>/dev/null | grep -v '^database'
    done
fi
