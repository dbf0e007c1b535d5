#!/bin/bash
# The hot key while DOS is busy, on FreeDOS (DOSBox's DOS and shell run on the
# host: its TYPE and COPY are over before a key comes): pressed again and again
# during TYPE of a 330 KB file and during COPY of a 14 MB one, with LV resident.
# The engine waits at most five timer ticks for DOS to be free (checking at each
# tick and at DOS's idle call); each press either opens the viewer within that
# wait or does nothing at all. Each press is watched on the screen for a second
# of the guest's time and F10 pressed only when the viewer opened; the viewer
# must then go. What must hold either way: the
# hot key and the viewer's keys never reach the program (a viewer that opened
# later would take a later key and leave an F10 to it); TYPE's output ends on
# the screen with the file's last lines; COPY's result is the file, byte for
# byte; and LV still pops up once DOS is free.
#   busy-test.sh BUILD_DIR
. "$(dirname "$0")/machine.sh"
[ "$XD_MACHINE" = freedos ] || { echo "busy: the test needs LV_MACHINE=freedos"; exit 2; }
xd_setup busy "$1"
xd_copy LV.EXE TARVELL.NG KEYECHO.EXE SCRDUMP.EXE
lines() { awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++)
    printf "line %06d of %06d: the quick brown fox jumps over the lazy dog\r\n", i, n }'; }
lines 4800 >"$XD_C/TYPE.DAT"
lines 210000 >"$XD_C/SRC.DAT"
xd_start 'echo started>START.TXT' 'LV' 'echo resident>READY.TXT' 'echo typing>TYPING.TXT' \
    'TYPE TYPE.DAT' 'SCRDUMP TYPED.TXT' 'echo copying>COPYING.TXT' 'COPY SRC.DAT DST.DAT' \
    'echo copied>COPIED.TXT' 'KEYECHO 10' 'echo done>DONE.TXT' 'exit'

VIEWER="F10 Exit"                 # on the viewer's bottom line
# Presses the hot key until FILE appears (at most 8 times); the tally in $tally.
during() {
    local until=$1 n=0 opened=0 secs times=""
    xd_sync
    while [ ! -e "$XD_C/$until" ] && [ "$n" -lt 8 ]; do
        n=$((n + 1))
        if secs=$(xd_watch shift+F1 "$VIEWER" 1); then
            # a viewer that took no key (one run inside an interrupt) shows here
            xd_gone F10 "$VIEWER" 2 >/dev/null || fail "F10 did not close the viewer"
            opened=$((opened + 1)) times+=" $secs"
        fi
        xd_alive || fail "QEMU ended during the hot key"
        sleep 0.3
        xd_sync
    done
    [ "$n" -gt 0 ] || fail "$until came before the first hot key: the file work was over"
    tally="$opened of $n opened${times:+ (after$times s)}"
}

xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT
xd_wait TYPING.TXT
during TYPED.TXT
typeTally=$tally
xd_wait TYPED.TXT '^bios ' 100
xd_wait COPYING.TXT
during COPIED.TXT
copyTally=$tally
xd_wait COPIED.TXT '' 60
sleep 0.5                         # KEYECHO reads what the viewer left
xd_type x
# DOS is free now: the viewer must open
xd_watch shift+F1 "$VIEWER" 1 >/dev/null || fail "no popup over KEYECHO once DOS was free"
xd_key Down F10 Escape
xd_wait DONE.TXT

# Nothing but the x typed and the Esc reached KEYECHO.
keys=$(tr -d '\r' <"$XD_C/KEYS.TXT" | cut -d' ' -f1 | tr '\n' ' ')
[ "$keys" = "2D78 011B " ] || fail "KEYECHO read: $keys (want 2D78 011B)"

# TYPE's last lines above SCRDUMP's command line, in order
text=$(head -25 "$XD_C/TYPED.TXT" | tr -d '\r')
cmdRow=$(grep -n -i '^C:\\>SCRDUMP TYPED.TXT$' <<<"$text" | tail -1 | cut -d: -f1)
[ -n "$cmdRow" ] || fail "no SCRDUMP command line on the screen after TYPE:
$text"
shown=$(head -n $((cmdRow - 1)) <<<"$text" | grep -v '^$' | tail -16)
[ "$shown" = "$(tr -d '\r' <"$XD_C/TYPE.DAT" | tail -16)" ] ||
    fail "the screen after TYPE does not end with the file's last lines:
$text"

xd_fetch DST.DAT
cmp "$XD_C/SRC.DAT" "$XD_C/DST.DAT" || fail "COPY's result differs from its source"
echo "busy: TYPE: $typeTally; COPY: $copyTally; output and copy exact"
