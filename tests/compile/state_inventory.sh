#!/bin/bash
# Every variable of the engine (its objects in the host build, the simulated PC's
# left out) is an item of the state inventory, and every item is one of them:
# state outside the list would survive the reset that each start and every test
# fixture rely on. $1: the host build folder, $2: the repository.
set -euo pipefail
export LC_ALL=C
objects=$(find "$1/CMakeFiles/lv_engine.dir/src" -name '*.o' ! -path '*/pc/sim/*' | sort)
[ -n "$objects" ] || { echo "no engine objects under $1" >&2; exit 1; }
# writable data: .data and .bss, not the relocated constants of .data.rel.ro
variables() {
    for o in $objects; do nm -C --defined-only --format=sysv "$o"; done |
        awk -F'|' '$4 ~ /OBJECT/ && $7 ~ /^ *\.(data|bss)/ && $7 !~ /^ *\.data\.rel\.ro/ {
            sub(/ +$/, "", $1); print $1 }' | sort -u
}
items() { sed -n 's/^ *ITEM(\([^,]*\),.*/\1/p' "$2/src/startup/inventory.cpp" | sort -u; }
status=0
missing=$(comm -23 <(variables) <(items "$@"))
stale=$(comm -13 <(variables) <(items "$@"))
if [ -n "$missing" ]; then
    echo "not in src/startup/inventory.cpp:"; echo "$missing" | sed 's/^/  /'; status=1
fi
if [ -n "$stale" ]; then
    echo "in the inventory but no variable of the engine:"; echo "$stale" | sed 's/^/  /'; status=1
fi
[ $status = 0 ] && echo "$(items "$@" | wc -l) items, every engine variable among them"
exit $status
