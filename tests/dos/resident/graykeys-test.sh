#!/bin/bash
# The gray cursor keys with the engine resident: KEYECHO (INT 16h AH=10h) reads
# the eight of them first without LV, then in the same boot with LV resident,
# before and after a popup that used them too. Every run must read the BIOS's
# own words for them (E0h in the low byte: gray, not the keypad) once each, as
# without LV; the engine's INT 09h hook sees the E0h prefix first and must leave
# it to the BIOS. Then every other kind of key (shifted, Ctrl and Alt, the right
# Ctrl and Alt, gray Ins and Del with the fake shifts the keyboard sends around
# them, the keypad's Enter and /): after a popup KEYECHO must read the same
# words and shift states as without LV.
#   graykeys-test.sh BUILD_DIR
. "$(dirname "$0")/machine.sh"
xd_setup graykeys "$1"
xd_copy LV.EXE TARVELL.NG KEYECHO.EXE
xd_start 'echo started>START.TXT' 'KEYECHO 10' 'ren KEYS.TXT BEFORE.TXT' \
    'KEYECHO 10' 'ren KEYS.TXT OTHERS0.TXT' \
    'LV' 'echo resident>READY.TXT' 'KEYECHO 10' 'ren KEYS.TXT GRAY.TXT' \
    'KEYECHO 10' 'echo done>DONE.TXT' 'exit'

gray=(Down Up Right Left Home End Next Prior)
words=(50E0 48E0 4DE0 4BE0 47E0 4FE0 51E0 49E0)

# X key names (xdotool's; QEMU's through qmp.py), at most 52 (KEYECHO's log); not
# Alt+Enter, which DOSBox keeps for itself
others=(shift+a ctrl+a alt+a Control_R+a Alt_R+a shift+1 alt+1 shift+F2 ctrl+F3 alt+F4 F11 F12
    shift+F11 KP_Enter shift+KP_Enter ctrl+Return KP_Divide ctrl+KP_Divide
    alt+KP_Divide KP_Multiply Insert Delete shift+Insert shift+Delete ctrl+Insert ctrl+Delete
    alt+Delete shift+Down shift+Up shift+Home ctrl+Left ctrl+Right ctrl+Next alt+Up alt+Left
    Control_R+Left Alt_R+Right shift+Tab ctrl+Tab alt+BackSpace ctrl+backslash shift+slash
    ctrl+space alt+space)

xd_wait START.TXT
sleep 0.5                         # KEYECHO waits for its first key
xd_key "${gray[@]}" Escape
xd_wait BEFORE.TXT
sleep 0.5
xd_key "${others[@]}" Escape
xd_wait OTHERS0.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen
xd_wait READY.TXT
sleep 0.5
xd_key "${gray[@]}"
xd_key shift+F1
sleep 0.3
xd_key Down End Home Next Prior Up F10
xd_key "${gray[@]}" Escape
xd_wait GRAY.TXT
sleep 0.5
xd_key shift+F1
sleep 0.3
xd_key Down Up F10
xd_key "${others[@]}" Escape
xd_wait DONE.TXT

words() { tr -d '\r' <"$1" | cut -d' ' -f1 | tr '\n' ' ' | sed 's/ $//'; }
want="${words[*]} 011B"
[ "$(words "$XD_C/BEFORE.TXT")" = "$want" ] ||
    fail "without LV KEYECHO read: $(words "$XD_C/BEFORE.TXT") (want $want): the machine's own keys"
[ "$(wc -l <"$XD_C/OTHERS0.TXT")" -eq $((${#others[@]} + 1)) ] ||
    fail "without LV KEYECHO read $(wc -l <"$XD_C/OTHERS0.TXT") words for ${#others[@]} keys and Esc"
want="${words[*]} ${words[*]} 011B"
[ "$(words "$XD_C/GRAY.TXT")" = "$want" ] ||
    fail "with LV resident KEYECHO read ($XD_MACHINE):
$(words "$XD_C/GRAY.TXT")
instead of:
$want"
# the shift state beside each key as well
diff <(tr -d '\r' <"$XD_C/BEFORE.TXT" | head -8) <(tr -d '\r' <"$XD_C/GRAY.TXT" | head -8) >/dev/null ||
    fail "the shift state beside the gray keys differs with LV resident"
out=$(diff <(tr -d '\r' <"$XD_C/OTHERS0.TXT") <(tr -d '\r' <"$XD_C/KEYS.TXT")) ||
    fail "after a popup KEYECHO read other words or shift states than without LV (<: without, >: with):
$out"
echo "graykeys: the eight gray keys read as without LV, before and after a popup;" \
    "${#others[@]} other keys after a popup too"
