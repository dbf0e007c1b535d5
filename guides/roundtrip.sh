#!/usr/bin/env bash
# A shipped guide: lvc compiles it without a word on stderr, to the same bytes
# as the build's copy, and lvdump's source of it compiles to the same bytes.
set -u
lvc=$1 lvdump=$2 src=$3 shipped=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
fail=0
check() { if ! "$@"; then echo "FAILED: $*"; fail=1; fi; }

"$lvc" "$src" -o "$work/guide.ng" 2> "$work/lvc.err"
check test $? -eq 0
if [ -s "$work/lvc.err" ]; then echo "lvc said:"; cat "$work/lvc.err"; fail=1; fi
check cmp "$work/guide.ng" "$shipped"
check "$lvdump" "$work/guide.ng" -o "$work/dump.src"
"$lvc" "$work/dump.src" -o "$work/again.ng" 2> "$work/again.err"
check test $? -eq 0
if [ -s "$work/again.err" ]; then echo "lvc said about the dump:"; cat "$work/again.err"; fail=1; fi
check cmp "$work/guide.ng" "$work/again.ng"
test $fail -eq 0
