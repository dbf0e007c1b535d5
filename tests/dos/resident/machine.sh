# Sourced by the resident-engine tests: the DOS machine they run on, chosen by
# LV_MACHINE: dosbox (x11-dosbox.sh, the default) or freedos (qemu-freedos.sh).
# Both give the same functions (xd_setup, xd_start, xd_key, ...); XD_MACHINE
# names the one in use.
case ${LV_MACHINE:-dosbox} in
    dosbox) . "$(dirname "${BASH_SOURCE[0]}")/x11-dosbox.sh" ;;
    freedos) . "$(dirname "${BASH_SOURCE[0]}")/qemu-freedos.sh" ;;
    *) echo "LV_MACHINE=$LV_MACHINE: dosbox or freedos"; exit 2 ;;
esac
