#!/bin/bash
# Auto-Lookup with a real hot key: the Options File turns Auto-Lookup on and the
# window to half the screen; KEYECHO (in its mode that rests the cursor on the
# "key" of the line it echoed) shows a key, the hot key opens the viewer in the
# other half with "key words" under the light bar, Leave Image keeps that picture,
# and SCRDUMP writes it down once KEYECHO has ended.
#   lookup-test.sh BUILD_DIR LVC FIXTURE_DIR
. "$(dirname "$0")/machine.sh"
xd_setup lookup "$1"
xd_copy LV.EXE KEYECHO.EXE SCRDUMP.EXE
cp "$3/LV.CLP" "$XD_C/" || fail "no fixture"
"$2" "$3/TARVELL.src" -o "$XD_C/TARVELL.NG" || fail "lvc failed"
xd_start 'echo started>START.TXT' 'LV' 'echo resident>READY.TXT' 'KEYECHO CR' 'SCRDUMP OUT.TXT'

xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT
sleep 0.5                         # KEYECHO waits for its first key
xd_type x
xd_key shift+F1
sleep 0.3
xd_key F5                         # Leave Image
xd_key Escape                     # KEYECHO ends; SCRDUMP follows
xd_wait OUT.TXT '^cursor '

out=$XD_C/OUT.TXT
text() { head -25 "$out" | tr -d '\r'; }
attrs() { tail -25 "$out" | tr -d '\r'; }
# The prompt echoes the autoexec's commands, so KEYECHO's line sits low on the
# screen, and the viewer takes the upper half; SCRDUMP's own command line may
# have scrolled everything up since.
app=$(text | grep -a -n "^key 2D78 'x'" | tail -1 | cut -d: -f1)
[ -n "$app" ] || fail "KEYECHO's line is not on the screen:
$(text)"
row=$(text | grep -a -n 'key words' | head -1 | cut -d: -f1)
[ -n "$row" ] || fail "the viewer's image holds no \"key words\":
$(text)"
[ "$row" -lt "$app" ] || fail "the window is not in the half without the word"
# the light bar (4Fh) on the matching line, and the word under the cursor
# highlighted on the application's row
bar=$(attrs | sed -n "${row}p" | cut -c3-20)
[ "$bar" = "$(printf '4F%.0s' $(seq 9))" ] || fail "no light bar on \"key words\": $bar"
word=$(attrs | sed -n "${app}p" | cut -c1-8)
[ "$word" = "4F4F4F07" ] || fail "the word \"key\" is not highlighted: $word"
echo "lookup: the viewer opened in the other half on the line of the word under the cursor"
