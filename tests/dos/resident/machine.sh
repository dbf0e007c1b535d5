# Sourced by the resident-engine tests: the DOS machine they run on, chosen by
# LV_MACHINE: dosbox (x11-dosbox.sh, the default) or freedos (qemu-freedos.sh).
# Both give the same functions (xd_setup, xd_start, xd_key, ...); XD_MACHINE
# names the one in use.
case ${LV_MACHINE:-dosbox} in
    dosbox) . "$(dirname "${BASH_SOURCE[0]}")/x11-dosbox.sh" ;;
    freedos) . "$(dirname "${BASH_SOURCE[0]}")/qemu-freedos.sh" ;;
    *) echo "LV_MACHINE=$LV_MACHINE: dosbox or freedos"; exit 2 ;;
esac

# The hot key over RESAPP, Down, F10, and RESAPP's check of what it got back
# ("c"): its screen and everything else it compares, its registers and stack.
#   popup_over_resapp WHAT
popup_over_resapp() {
    xd_key shift+F1
    sleep 0.3
    xd_key Down F10 c
    xd_wait RESULT.TXT '^check 1 '
    grep -q '^check 1 OK' "$XD_C/RESULT.TXT" || fail "$1"
    grep -q '^registers and stack kept' "$XD_C/RESULT.TXT" || fail "$1: RESAPP's registers or stack"
}
