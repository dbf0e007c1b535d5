#!/bin/bash
# LVTEST.EXE in DOSBox, driving KEYECHO.EXE: keys with modifiers, ticks, a
# snapshot, the exit snapshot, a script that stalls and one with an unknown word.
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../dosbox-run.sh
build=$1
dir=$(mktemp -d /tmp/lvdrv.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$build/LVTEST.EXE" "$build/KEYECHO.EXE" "$dir/" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

printf 'a\nShift+a\nsnap one\nticks 3\nesc\n' >"$dir/GOOD.TXT"
printf 'a\n# comment\nbogus\n' >"$dir/BAD.TXT"
"$run" -t 20 "$dir" 'LVTEST BAD.TXT > BAD.OUT' 'IF ERRORLEVEL 1 ECHO refused> BADRC.TXT' \
    'LVTEST GOOD.TXT > GOOD.OUT' 'KEYECHO' || fail "dosbox ended with $?"
grep -q 'line 3' "$dir/BAD.OUT" || fail "unknown word not reported with its line: $(cat "$dir/BAD.OUT")"
[ -f "$dir/BADRC.TXT" ] || fail "bad script did not exit with code 1"
printf '1E61 0000\r\n1E41 0002\r\n011B 0000\r\n' >"$dir/expected"
cmp -s "$dir/expected" "$dir/KEYS.TXT" || fail "keys: $(od -c "$dir/KEYS.TXT" | head)"
[ "$(stat -c %s "$dir/ONE.SCR")" == 4002 ] || fail "ONE.SCR size"
# row 0 starts with a/1Eh, A/1Eh; the cursor is at column 2, row 2
[ "$(head -c 4 "$dir/ONE.SCR" | od -An -tx1 | tr -d ' \n')" == 611e411e ] || fail "ONE.SCR cells"
[ "$(tail -c 2 "$dir/ONE.SCR" | od -An -tx1 | tr -d ' \n')" == 0202 ] || fail "ONE.SCR cursor"
[ -f "$dir/EXIT.SCR" ] || fail "EXIT.SCR not written"
[ -f "$dir/STALL.TXT" ] && fail "STALL.TXT written though the script was complete"

rm -f "$dir"/*.SCR "$dir/KEYS.TXT"
printf 'a\n' >"$dir/SHORT.TXT"
"$run" -t 6 "$dir" 'LVTEST SHORT.TXT' 'KEYECHO'
[ -f "$dir/STALL.TXT" ] || fail "STALL.TXT not written when the script ran out"
echo "driver OK"
