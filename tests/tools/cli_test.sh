#!/usr/bin/env bash
# lvc and lvdump end to end: every source compiles, dumps and compiles again
# to the same bytes; errors name file and line; a bad file gets a clear
# message and a nonzero status.
set -u
lvc=$1 lvdump=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
fail=0 passed=0
check() { if "$@"; then passed=$((passed + 1)); else echo "FAILED: $*"; fail=$((fail + 1)); fi; }

for s in "$src"/docs/examples/*.src "$src"/tests/tools/*.src; do
    n=$(basename "$s" .src)
    check "$lvc" "$s" -o "$work/$n.ng"
    check "$lvdump" "$work/$n.ng" -o "$work/$n.dump.src"
    check "$lvc" "$work/$n.dump.src" -o "$work/$n.again.ng"
    check cmp -s "$work/$n.ng" "$work/$n.again.ng"
    check "$lvc" "$s" --layout lv -o "$work/$n.lv"
    check "$lvdump" "$work/$n.lv" -o "$work/$n.lv.src"
    check "$lvc" "$work/$n.lv.src" -o "$work/$n.lv.again"
    check cmp -s "$work/$n.lv" "$work/$n.lv.again"
    check test "$(head -c 2 "$work/$n.lv")" = LV
    check "$lvdump" --text "$work/$n.ng" -o "$work/$n.txt"
done

printf 'menu "M"\n    item "x" -> nowhere\n' > "$work/bad.src"
"$lvc" "$work/bad.src" -o "$work/bad.ng" 2> "$work/bad.err"
check test $? -eq 1
check grep -q "bad.src:2: undefined name 'nowhere'" "$work/bad.err"
check test ! -e "$work/bad.ng"

head -c 200 /dev/urandom > "$work/junk.ng"
"$lvdump" "$work/junk.ng" > /dev/null 2> "$work/junk.err"
check test $? -eq 1
check grep -q "^lvdump: $work/junk.ng: " "$work/junk.err"

echo "$passed passed, $fail failed"
test $fail -eq 0
