#!/bin/bash
# LVTEST.EXE in DOSBox, driving KEYECHO.EXE: keys with modifiers, ticks, a
# snapshot, the exit snapshot, a script that stalls and one with an unknown word;
# and PRNTEST.EXE: the scripted LPT1 statuses, what was printed while ready.
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../dosbox-run.sh
build=$1
dir=$(mktemp -d /tmp/lvdrv.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$build/LVTEST.EXE" "$build/KEYECHO.EXE" "$build/PRNTEST.EXE" "$dir/" || exit 1
fail() { echo "FAIL: $*"; exit 1; }

printf 'a\nShift+a\nsnap one\nticks 3\nesc\n' >"$dir/GOOD.TXT"
printf 'a\n# comment\nbogus\n' >"$dir/BAD.TXT"
"$run" -t 20 "$dir" 'LVTEST BAD.TXT > BAD.OUT' 'IF ERRORLEVEL 1 ECHO refused> BADRC.TXT' \
    'LVTEST GOOD.TXT > GOOD.OUT' 'KEYECHO' || fail "dosbox ended with $?"
grep -q 'line 3' "$dir/BAD.OUT" || fail "unknown word not reported with its line: $(cat "$dir/BAD.OUT")"
[ -f "$dir/BADRC.TXT" ] || fail "bad script did not exit with code 1"
printf '1E61 0000\r\n1E41 0002\r\n011B 0000\r\n' >"$dir/expected"
cmp -s "$dir/expected" "$dir/KEYS.TXT" || fail "keys: $(od -c "$dir/KEYS.TXT" | head)"
[ "$(stat -c %s "$dir/ONE.SCR")" == 4005 ] || fail "ONE.SCR size"
# row 0 starts with a/1Eh, A/1Eh; the cursor is at column 2, row 2, its shape
# lines 6 to 7, blink on
[ "$(head -c 4 "$dir/ONE.SCR" | od -An -tx1 | tr -d ' \n')" == 611e411e ] || fail "ONE.SCR cells"
[ "$(tail -c 5 "$dir/ONE.SCR" | od -An -tx1 | tr -d ' \n')" == 0202060701 ] ||
    fail "ONE.SCR cursor and side record: $(tail -c 5 "$dir/ONE.SCR" | od -An -tx1)"
[ -f "$dir/EXIT.SCR" ] || fail "EXIT.SCR not written"
[ -f "$dir/STALL.TXT" ] && fail "STALL.TXT written though the script was complete"
[ -f "$dir/PRINTER.OUT" ] && fail "PRINTER.OUT written for a script without printer"

# Per key: status (02h), print (00h), initialise (01h); only 90h prints. LPT2
# is not taken over: its status is DOSBox's, not the scripted 5Ah.
printf 'a\nprinter busy\nb\nprinter 28h\nc\nprinter D0h\nd\nprinter offline\ne\nprinter ready\nf\nprinter 5Ah\nesc\n' >"$dir/PRINT.TXT"
"$run" -t 20 "$dir" 'LVTEST PRINT.TXT > PRINT.OUT' 'PRNTEST' || fail "dosbox ended with $?"
printf '90 90 90\r\n10 10 10\r\n28 28 28\r\nD0 D0 D0\r\n08 08 08\r\n90 90 90\r\n' >"$dir/expected"
head -c 60 "$dir/PRNLOG.TXT" | cmp -s "$dir/expected" - || fail "statuses: $(cat "$dir/PRNLOG.TXT")"
grep -q '^2:' "$dir/PRNLOG.TXT" || fail "no LPT2 line: $(cat "$dir/PRNLOG.TXT")"
grep -q '^2:5A' "$dir/PRNLOG.TXT" && fail "LPT2 answered with the scripted status"
[ "$(cat "$dir/PRINTER.OUT")" == af ] || fail "printed: $(od -c "$dir/PRINTER.OUT" | head -3)"
[ -f "$dir/PRNLOST.TXT" ] && fail "PRNLOST.TXT written without an overflow"

# A script without printer leaves INT 17h alone: DOSBox's own statuses, no file.
rm -f "$dir/PRINTER.OUT" "$dir/PRNLOG.TXT"
printf 'a\nesc\n' >"$dir/NOPRINT.TXT"
"$run" -t 20 "$dir" 'LVTEST NOPRINT.TXT > NOPRINT.OUT' 'PRNTEST' || fail "dosbox ended with $?"
[ -f "$dir/PRNLOG.TXT" ] || fail "PRNTEST did not run without printer"
[ -f "$dir/PRINTER.OUT" ] && fail "PRINTER.OUT written for a script without printer"
# the screen tests' "# printer:" header alone takes LPT1 over, ready
printf '# printer: P.prn\na\nesc\n' >"$dir/HEADER.TXT"
"$run" -t 20 "$dir" 'LVTEST HEADER.TXT > HEADER.OUT' 'PRNTEST' || fail "dosbox ended with $?"
[ "$(head -c 8 "$dir/PRNLOG.TXT")" == "90 90 90" ] || fail "header statuses: $(cat "$dir/PRNLOG.TXT")"
[ "$(cat "$dir/PRINTER.OUT")" == a ] || fail "header printed: $(od -c "$dir/PRINTER.OUT" | head -3)"
# more than the buffer: the first 16384 bytes kept, the rest counted
rm -f "$dir/PRINTER.OUT"
printf 'printer ready\nF1\nesc\n' >"$dir/LOTS.TXT"
"$run" -t 20 "$dir" 'LVTEST LOTS.TXT > LOTS.OUT' 'PRNTEST' || fail "dosbox ended with $?"
grep -q '^F1:90' "$dir/PRNLOG.TXT" || fail "overflow statuses: $(cat "$dir/PRNLOG.TXT")"
[ "$(stat -c %s "$dir/PRINTER.OUT")" == 16384 ] || fail "PRINTER.OUT size $(stat -c %s "$dir/PRINTER.OUT")"
[ "$(tr -d x <"$dir/PRINTER.OUT" | wc -c)" == 0 ] || fail "PRINTER.OUT holds more than the x's"
[ "$(cat "$dir/PRNLOST.TXT")" == $'16\r' ] || fail "PRNLOST.TXT: $(od -c "$dir/PRNLOST.TXT")"

rm -f "$dir"/*.SCR "$dir/KEYS.TXT"
printf 'a\n' >"$dir/SHORT.TXT"
"$run" -t 6 "$dir" 'LVTEST SHORT.TXT' 'KEYECHO'
[ -f "$dir/STALL.TXT" ] || fail "STALL.TXT not written when the script ran out"
echo "driver OK"
