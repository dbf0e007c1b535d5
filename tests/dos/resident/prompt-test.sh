#!/bin/bash
# The resident engine over the DOS prompt: LV goes resident, the hot key pops the
# viewer up over the prompt, it is browsed and closed with F10, and a command typed
# afterwards runs. SCRDUMP, typed at the prompt before the popup and after it, shows
# the screen as it was: the same rows, attributes and cursor shape, with only the
# new command line added where the cursor had been.
#   prompt-test.sh BUILD_DIR
. "$(dirname "$0")/machine.sh"
xd_setup prompt "$1"
xd_copy LV.EXE TARVELL.NG SCRDUMP.EXE
xd_start 'echo started>START.TXT' 'LV' 'cls' 'echo resident>READY.TXT'

xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT
sleep 0.5                         # the prompt after the autoexec
xd_type 'scrdump one.txt'
xd_key Return
xd_wait ONE.TXT '^cursor '
sleep 0.5
xd_key shift+F1
sleep 0.3
xd_key Down Return Escape Down F10
xd_type 'scrdump two.txt'
xd_key Return
xd_wait TWO.TXT '^cursor '

one=$XD_C/ONE.TXT two=$XD_C/TWO.TXT
text() { head -25 "$1" | tr -d '\r'; }
rowOf() { sed -n "$(($2 + 1))p" <(text "$1"); }
# SCRDUMP ran with the cursor on the row below its command line; the prompt and
# the next command follow it.
read -r _ cursorRow _ shapeOne < <(grep '^cursor ' "$one")
read -r _ _ _ shapeTwo < <(grep '^cursor ' "$two")
[ "$(rowOf "$one" $((cursorRow - 1)))" = 'C:\>scrdump one.txt' ] ||
    fail "SCRDUMP's own command is not where the cursor says:
$(text "$one")"
added=""
for r in $(seq 0 24); do
    a=$(rowOf "$one" "$r") b=$(rowOf "$two" "$r")
    [ "$a" = "$b" ] && continue
    if [ "$r" -ge "$cursorRow" ] && [ -z "$a" ] && [ "$b" = 'C:\>scrdump two.txt' ] && [ -z "$added" ]; then
        added=$r
        continue
    fi
    fail "row $r differs after the popup: \"$a\" became \"$b\""
done
[ -n "$added" ] || fail "the command typed after the popup is not on the screen"
cmp -s <(tail -25 "$one") <(tail -25 "$two") || fail "attributes differ after the popup"
[ "$shapeOne" = "$shapeTwo" ] || fail "cursor shape $shapeOne became $shapeTwo"
echo "prompt: popup over the prompt, screen and cursor kept, the next command ran"
