#!/bin/bash
# The resident engine over an application: LV goes resident, RESAPP sets up its
# screen (every attribute, blink off, its own cursor) and waits for keys in INT 16h
# in four ways in turn. Each round pops the viewer up with the hot key, browses,
# closes it with F10 and has RESAPP compare everything it set ("c"): screen,
# cursor in the BIOS data area and the CRTC, shape, blink state, and its
# registers, flags and stack while it waited. None of the viewer's keys may reach
# the application, and none of its own may get lost or come twice.
#   app-test.sh BUILD_DIR
. "$(dirname "$0")/machine.sh"
xd_setup app "$1"
xd_copy LV.EXE TARVELL.NG RESAPP.EXE
xd_start 'echo started>START.TXT' 'LV' 'RESAPP' 'echo done>DONE.TXT' 'exit'

xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT

# The number of RESAPP's last check, 0 before the first.
lastCheck() {
    local n
    n=$(sed -n 's/^check \([0-9]*\) .*/\1/p' "$XD_C/RESULT.TXT" 2>/dev/null)
    echo "${n:-0}"
}
# Waits for check N; a later one means a key came twice.
waitCheck() {
    xd_until "check $1" 15 eval '[ "$(lastCheck)" -ge '"$1"' ]'
    grep -q '^FAULT' "$XD_C/RESULT.TXT" && fail "by check $1: $(grep '^FAULT' "$XD_C/RESULT.TXT")"
    [ "$(lastCheck)" -eq "$1" ] || fail "check $(lastCheck) where $1 was due: a key came twice"
}

xd_key c                          # before any popup: the comparison's baseline
waitCheck 1
grep -q '^check 1 OK' "$XD_C/RESULT.TXT" || fail "RESAPP's screen differs before any popup"

# Each round: the keys after the hot key, the last one closing the window (F10,
# Esc at the top level, or the hot key itself). The rounds find RESAPP waiting in
# AH=10h, AH=01h polling, its busy loop, AH=00h and AH=10h.
rounds=(
    "Down Return Escape F10"
    "Down Down Return Next Prior Escape Escape"
    "F10"
    "End Return Escape Home F10"
    "Down shift+F1"
)
n=1
for keys in "${rounds[@]}"; do
    n=$((n + 1))
    xd_key shift+F1
    sleep 0.3
    xd_shot "round$n"
    # shellcheck disable=SC2086
    xd_key $keys c
    waitCheck $n
    grep -q "^check $n OK" "$XD_C/RESULT.TXT" || fail "round $n (keys: $keys)"
    grep -q '^registers and stack kept' "$XD_C/RESULT.TXT" || fail "round $n: registers or stack"
done

xd_key Escape
xd_wait DONE.TXT
want="keys$(printf ' 2E63%.0s' $(seq $n)) 011B"
[ "$(head -1 "$XD_C/END.TXT" | tr -d '\r')" = "$want" ] ||
    fail "RESAPP received other keys than c $n times and Esc"
grep -q '^registers and stack kept' "$XD_C/END.TXT" || fail "registers or stack at the end"
echo "app: $((n - 1)) popups over RESAPP, screen, cursor, blink, registers and stack kept"
