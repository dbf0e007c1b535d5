#!/bin/bash
# Mark & Paste with a real hot key: three marked lines typed into KEYECHO (which
# records every key it reads), then at the DOS prompt, where they join into one
# command line with spaces and nothing runs until the user presses Enter.
#   paste-test.sh BUILD_DIR LVC
. "$(dirname "$0")/machine.sh"
xd_setup paste "$1"
xd_copy LV.EXE KEYECHO.EXE
"$2" "$(dirname "$0")/paste.src" -o "$XD_C/TARVELL.NG" || fail "lvc failed"
xd_start 'echo started>START.TXT' 'LV' 'echo resident>READY.TXT' 'KEYECHO 10' 'echo done>ECHOED.TXT'

xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT
sleep 0.5
mark() {                          # the three lines, marked and pasted
    xd_key shift+F1
    sleep 0.3
    xd_key Home F7 Down Down Return
    sleep 1                       # five keys a tick: well under a second
}
mark
xd_key Escape                     # KEYECHO ends and writes KEYS.TXT
xd_wait ECHOED.TXT

keys() { tr -d '\r' <"$XD_C/KEYS.TXT" | cut -d' ' -f1 | tr '\n' ' '; }
want=""
for line in echo pasted '>PASTED.TXT'; do
    for ((i = 0; i < ${#line}; i++)); do
        want+="$(printf '%04X' "'${line:i:1}" | sed 's/^00/??/') "
    done
    want+="1C0D 4700 "
done
want+="011B "
got=$(keys)
# the scan code of a pasted character is 0; the BIOS reports what was stuffed
pattern=$(sed 's/??/00/g' <<<"$want")
[ "$got" = "$pattern" ] || fail "KEYECHO read:
$got
instead of:
$pattern"

sleep 0.5                         # the prompt after KEYECHO
mark
sleep 1
xd_sync                           # C: as it is now (FreeDOS: from the disk image)
[ ! -e "$XD_C/PASTED.TXT" ] || fail "the pasted line ran without Enter"
xd_key Return
xd_wait PASTED.TXT 'pasted'
echo "paste: three lines into KEYECHO with Enter and Home, at the prompt one command line"
