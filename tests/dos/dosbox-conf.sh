# The DOSBox configuration every DOS test runs with, sourced by dosbox-run.sh and
# resident/x11-dosbox.sh.
#   dosbox_conf CORE CYCLES DIR [AUTOEXEC-LINE...]
# prints it: DIR mounted as C: and made current, then the lines, one each.
# DOSBOX_UMB=true gives DOS upper memory blocks (for LH).
dosbox_conf() {
    local core=$1 cycles=$2 dir=$3
    shift 3
    cat <<CONF
[sdl]
fullscreen=false
output=surface
usescancodes=false
[dosbox]
machine=svga_s3
memsize=16
[render]
frameskip=0
[cpu]
core=$core
cputype=auto
cycles=$cycles
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
oplmode=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=false
umb=${DOSBOX_UMB:-false}
[autoexec]
mount c "$dir"
c:
CONF
    local line
    for line in "$@"; do printf '%s\n' "$line"; done
}
