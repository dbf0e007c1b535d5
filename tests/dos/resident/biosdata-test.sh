#!/bin/bash
# The video BIOS's bytes of the BIOS data area (40:49h-40:66h, 40:84h-40:8Ah: mode,
# columns, page, cursors, shape, CRTC port, mode register, palette, rows, font,
# switches) at the DOS prompt, as SCRDUMP writes them: before LV, after LV -N
# closed at once with F10, after LV went resident and after a popup over the
# prompt. Each must be as before LV; only the cursor of page 0 moves on with the
# prompt's lines. Where the harness reads guest memory (FreeDOS), the bytes right
# before the popup and right after it, cursor and all, must be the same too.
#   biosdata-test.sh BUILD_DIR
. "$(dirname "$0")/machine.sh"
xd_setup biosdata "$1"
xd_copy LV.EXE TARVELL.NG SCRDUMP.EXE
xd_start 'echo started>START.TXT' 'SCRDUMP BEFORE.TXT' 'LV -N' 'SCRDUMP ONCE.TXT' \
    'LV' 'SCRDUMP LOADED.TXT'

xd_wait BEFORE.TXT '^bios '
sleep 0.5
xd_key space                      # past the Welcome Screen
sleep 0.5                         # the viewer
xd_key F10
xd_wait ONCE.TXT '^bios '
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait LOADED.TXT '^bios '
sleep 0.5                         # the prompt after the autoexec
# read from outside; status 2 where the harness cannot
videoBytes() { xd_bda 0x49 30 && xd_bda 0x84 7; }
atPrompt=$(videoBytes)
outside=$?
[ "$outside" -eq 0 ] || [ "$outside" -eq 2 ] || fail "guest memory: $atPrompt"
xd_key shift+F1
sleep 0.3
xd_key Down Return Escape F10
if [ "$outside" -eq 0 ]; then
    sleep 0.2
    closed=$(videoBytes) || fail "guest memory: $closed"
    [ "$closed" = "$atPrompt" ] || fail "40:49h-40:66h and 40:84h-40:8Ah around the popup:
before: $atPrompt
after:  $closed"
fi
xd_type 'scrdump popup.txt'
xd_key Return
xd_wait POPUP.TXT '^bios '

# the bytes, with page 0's cursor (40:50h-51h) left out
bios() {
    tr -d '\r' <"$XD_C/$1" | awk '/^bios / { $10 = $11 = "--"; print }'
}
before=$(bios BEFORE.TXT)
for step in "ONCE.TXT:LV -N and F10" "LOADED.TXT:LV going resident" "POPUP.TXT:a popup at the prompt"; do
    file=${step%%:*} what=${step#*:}
    after=$(bios "$file")
    [ "$after" = "$before" ] || fail "after $what ($XD_MACHINE) the BIOS data area differs:
before: $before
after:  $after"
done
echo "biosdata: the video BIOS's bytes kept by LV -N, going resident and a popup at the prompt"
