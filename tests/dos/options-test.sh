#!/bin/bash
# The Options File in DOS: LV.EXE started from another directory writes a fresh
# LV.CLP into its own directory, with the factory settings the simulated PC
# writes too; an LV.CLP of an older version is replaced by a fresh one.
#   options-test.sh BUILD_DIR LV_HOST
set -u
here=$(dirname "$0")
build=$1 lv=$2
dir=$(mktemp -d /tmp/lvopts.XXXXXX)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# the factory file as the simulated PC writes it for a program in C:\LV\
mkdir -p "$dir/host"
mkdir -p "$dir/snaps"
"$lv" --dir "$dir/host" --play /dev/null --snap-dir "$dir/snaps" -- -H >/dev/null 2>&1 ||
    fail "lv -H on the host"
[ -f "$dir/host/LV.CLP" ] || fail "the host wrote no LV.CLP"

mkdir -p "$dir/c/LV" "$dir/c/WORK"
cp "$build/LV.EXE" "$dir/c/LV/"
"$here/dosbox-run.sh" -t 30 "$dir/c" 'cd WORK' 'C:\LV\LV.EXE -H' >/dev/null
[ -f "$dir/c/LV/LV.CLP" ] || fail "no LV.CLP in the program's directory"
ls "$dir/c/WORK" | grep -qi 'lv.clp' && fail "LV.CLP written into the current directory"
cmp -s "$dir/host/LV.CLP" "$dir/c/LV/LV.CLP" || fail "LV.CLP differs from the factory file:
$(cmp -l "$dir/host/LV.CLP" "$dir/c/LV/LV.CLP" | head)"

# an older version with another hot key is replaced by the factory file
old=$dir/c/LV/LV.CLP
printf 'LV102' | dd of="$old" conv=notrunc status=none
printf 'Rt-Alt-F5 ' | dd of="$old" bs=1 seek=23 conv=notrunc status=none
"$here/dosbox-run.sh" -t 30 "$dir/c" 'cd WORK' 'C:\LV\LV.EXE -H' >/dev/null
cmp -s "$dir/host/LV.CLP" "$old" || fail "the version 102 file was not replaced"
echo "options OK"
