#!/bin/bash
# Loading twice, refusing and accepting -U, and what -U leaves behind, in one
# DOSBox run:
#   a second LV says it is already loaded; with HOOK16 (a resident program of ours)
#   hooked into INT 16h after LV, LV -U is refused, and LV still pops up over
#   RESAPP through HOOK16's chain; once HOOK16 removed itself LV -U unloads it,
#   a second LV -U says it is already unloaded, and the hot key is an ordinary key
#   again; the memory control block chain and all 256 vectors are as before LV.
#   unload-test.sh BUILD_DIR
. "$(dirname "$0")/machine.sh"
xd_setup unload "$1"
xd_copy LV.EXE TARVELL.NG RESAPP.EXE SCRDUMP.EXE MEMSNAP.EXE HOOK16.EXE
xd_start 'MEMSNAP BEFORE.TXT' 'echo started>START.TXT' \
    'LV' 'LV' 'SCRDUMP LOADED.TXT' \
    'HOOK16' 'LV -U' 'SCRDUMP REFUSED.TXT' 'RESAPP' \
    'HOOK16 -U' 'LV -U' 'SCRDUMP UNLOADED.TXT' 'LV -U' 'SCRDUMP ALREADY.TXT' \
    'ren READY.TXT READY1.TXT' 'ren RESULT.TXT RESULT1.TXT' 'ren END.TXT END1.TXT' \
    'echo again>AGAIN.TXT' 'RESAPP' 'MEMSNAP AFTER.TXT' 'exit'

xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT
# a READY.TXT after AGAIN.TXT is the second RESAPP's: the first one has ended
[ ! -e "$XD_C/AGAIN.TXT" ] || fail "the first RESAPP ended before its popup"
popup_over_resapp "popup over RESAPP after the refused -U"
xd_key Escape
xd_wait AGAIN.TXT
xd_wait READY.TXT                 # RESAPP again, without LV
xd_key shift+F1 c
xd_wait RESULT.TXT '^check 1 '
xd_key Escape
xd_finish 15

screenSays() {
    grep -qF "$2" "$XD_C/$1" || fail "$1 does not show \"$2\":
$(head -25 "$XD_C/$1")"
}
screenSays LOADED.TXT "Lorvane already loaded...Activate by pressing Lt-Shift-F1"
screenSays REFUSED.TXT "Unable to unload Lorvane from memory."
screenSays UNLOADED.TXT "Lorvane Unloaded from Memory."
screenSays ALREADY.TXT "Lorvane is already unloaded from memory."
grep -qE '^HOOK16 removed, [1-9][0-9]* calls' "$XD_C/HOOK16.TXT" ||
    fail "HOOK16 -U: $(cat "$XD_C/HOOK16.TXT")"
# RESAPP without LV: its screen untouched, Shift-F1 an ordinary key
grep -q '^check 1 OK' "$XD_C/RESULT.TXT" || fail "RESAPP without LV"
[ "$(head -1 "$XD_C/END.TXT" | tr -d '\r')" = "keys 5400 2E63 011B" ] ||
    fail "after LV -U the hot key did not reach the program as Shift-F1"
[ "$(grep -c '^INT ' "$XD_C/AFTER.TXT")" -eq 256 ] && grep -q '^MCB .* Z ' "$XD_C/AFTER.TXT" ||
    fail "MEMSNAP wrote no whole snapshot"
diff <(tr -d '\r' <"$XD_C/BEFORE.TXT") <(tr -d '\r' <"$XD_C/AFTER.TXT") >"$XD_DIR/memdiff" ||
    fail "memory or vectors after LV -U differ from before LV (< before, > after):
$(cat "$XD_DIR/memdiff")"
echo "unload: loaded twice, -U refused under HOOK16 and accepted after it, memory and vectors as before"
