#!/bin/bash
# The popup's latency on FreeDOS under QEMU: from the hot key's send-key to the
# viewer's bottom line on the screen (read through QMP while the machine runs),
# over KEYECHO (waiting in INT 16h, DOS free) and at the DOS prompt (COMMAND.COM
# in DOS's line input: the popup waits for DOS's idle call). Prints the boot
# time and each phase's samples, median and range.
#   freedos-popup.sh [DOS_BUILD_DIR [SAMPLES]]
# Needs the FreeDOS boot floppy (LV_FREEDOS_IMG or ../shared/freedos/).
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/dos}
samples=${2:-10}
LV_MACHINE=freedos
. "$here/../tests/dos/resident/machine.sh"
xd_setup popup-bench "$build"
xd_copy LV.EXE TARVELL.NG KEYECHO.EXE
xd_start 'echo started>START.TXT' 'LV' 'echo resident>READY.TXT' 'KEYECHO 10' \
    'echo prompt>PROMPT.TXT'
xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT
sleep 0.5

measure() {
    local what=$1 i t all=""
    for i in $(seq "$samples"); do
        t=$(xd_watch shift+F1 "F10 Exit" 5) || fail "$what: no viewer"
        all+="$t "
        xd_key F10
        sleep 0.3
    done
    tr ' ' '\n' <<<"$all" | sed '/^$/d' | sort -n | awk -v w="$what" -v s="$all" '
        { v[NR] = $1 }
        END { printf "%s: %s\n  median %.3f s, %.3f-%.3f s\n", w, s, v[int((NR + 1) / 2)], v[1], v[NR] }'
}
measure "over KEYECHO"
xd_key Escape
xd_wait PROMPT.TXT
sleep 0.5
measure "at the prompt"
