# Sourced by the resident-engine tests (through machine.sh, LV_MACHINE=freedos):
# FreeDOS under QEMU, a real DOS kernel and shell on a real BIOS (SeaBIOS), with
# key events through the emulated keyboard controller (QMP send-key). The same
# functions as x11-dosbox.sh:
#   xd_setup NAME BUILD_DIR  work folder $XD_C (its files go onto C:), traps
#   xd_start LINE...         boots the floppy; AUTOEXEC.BAT is C: and these lines
#                            ("exit" is VMEXIT.EXE, which ends QEMU)
#   xd_key KEY...            one send-key each (xdotool's names), with a pause
#   xd_type TEXT             typed
#   xd_wait FILE [REGEX [SECS]]  waits until C:\FILE exists (and matches)
#   xd_until WHAT SECS CMD...  waits until CMD succeeds
#   xd_finish [SECS]         waits for QEMU to end through VMEXIT
#   xd_copy FILE...          build/dos files onto C:
#   fail MESSAGE             prints, shows the files, the screen and QEMU's log, exits 1
# The *.TXT files of C: are copied into $XD_C by every wait and by xd_sync (the
# copy counts once two reads in a row agree); xd_fetch FILE brings any other.
# xd_watch KEY TEXT SECS sends KEY and times TEXT's coming on the screen (SECS of
# the guest's own time), xd_gone KEY TEXT SECS its going. Only
# here: xd_screen FILE (the screen as SCRDUMP writes it), xd_mem ADDR SIZE FILE,
# xd_bda OFFSET COUNT.
# The boot floppy is LV_FREEDOS_IMG or ../shared/freedos/ beside the repository;
# without it the test is skipped (exit 77), or fails when LV_REQUIRE_FREEDOS=1.
# Missing qemu-system-i386, mtools or python3 is a failure, not a skip.
set -u

XD_MACHINE=freedos
XD_TIMEOUT=${XD_TIMEOUT:-200}
XD_KEY_PAUSE=${XD_KEY_PAUSE:-0.25}
XD_BOOT_SECS=${XD_BOOT_SECS:-60}
XD_NAME=test
XD_BUILD=""
XD_DIR=""
XD_C=""
XD_HD=""
XD_QEMU_PID=""
XD_QMP=""
XD_QMPC_PID=""
XD_QIN=""
XD_QOUT=""
XD_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
XD_FLOPPY=${LV_FREEDOS_IMG:-$(realpath -m "$XD_HERE/../../../../shared/freedos/freedos-boot-1440k.img")}
# The hard disk image: 130 cylinders of 16 heads and 63 sectors (64 MB, room for
# the busy test's copy), one FAT16 partition from sector 63.
XD_CYLS=130
XD_PART=$((63 * 512))
# VMEXIT writes 10h to the isa-debug-exit port: QEMU exits with (10h << 1) | 1.
XD_VMEXIT_STATUS=33
export MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 MTOOLSRC=/dev/null

xd_alive() { [ -n "$XD_QEMU_PID" ] && kill -0 "$XD_QEMU_PID" 2>/dev/null; }

fail() {
    echo "$XD_NAME: FAIL: $*"
    if [ -n "$XD_HD" ] && [ -f "$XD_HD" ]; then
        xd_sync
        echo "files on C: $(mdir -b -i "$XD_HD@@$XD_PART" :: 2>/dev/null | sed 's|.*/||' | tr '\n' ' ')"
        local f
        for f in "$XD_C"/*.TXT; do
            [ -f "$f" ] && { echo "--- $(basename "$f")"; head -40 "$f"; }
        done
    fi
    if xd_alive && xd_screen "$XD_DIR/fail.scr" 2>/dev/null; then
        echo "--- the screen"
        head -25 "$XD_DIR/fail.scr" | LC_ALL=C tr -c '[:print:]\n' '.' | sed '/^ *$/d'
        sed -n '26,27p' "$XD_DIR/fail.scr" | tr -d '\r'    # the cursor and the BIOS data area
    fi
    if xd_alive; then
        # where the CPU is and what the interrupt controllers hold in service
        # (a handler that never ended shows here)
        if xd_qmp monitor "$XD_DIR/pic.txt" "info pic" 2>/dev/null; then
            echo "--- the interrupt controllers"
            tr -d '\r' <"$XD_DIR/pic.txt" | grep '^pic'     # the 8259s, not the I/O APIC
        fi
        if xd_qmp monitor "$XD_DIR/regs.txt" "info registers" 2>/dev/null; then
            echo "--- the CPU: $(tr -d '\r' <"$XD_DIR/regs.txt" | grep -o -E '(EIP|EFL|CS|SS|ESP)[ =][^ ]*' |
                head -5 | tr '\n' ' ')"
        fi
    fi
    [ -s "$XD_DIR/qemu.log" ] && { echo "--- qemu.log"; tail -5 "$XD_DIR/qemu.log"; }
    grep -s -i -E 'warn|fail|timeout' "$XD_DIR/seabios.log" | sed 's/^/seabios: /'
    exit 1
}

xd_cleanup() {
    local pid=""
    [ -n "$XD_DIR" ] && [ -s "$XD_DIR/qemu.pid" ] && pid=$(cat "$XD_DIR/qemu.pid")
    [ -n "$XD_QEMU_PID" ] && kill "$XD_QEMU_PID" 2>/dev/null
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    [ -n "$XD_QMPC_PID" ] && kill "$XD_QMPC_PID" 2>/dev/null
    [ -n "$XD_QEMU_PID" ] && wait "$XD_QEMU_PID" 2>/dev/null
    [ -n "$XD_QMPC_PID" ] && wait "$XD_QMPC_PID" 2>/dev/null
    [ -n "$XD_DIR" ] && [ -z "${XD_KEEP:-}" ] && rm -rf "$XD_DIR"
}

xd_setup() {
    XD_NAME=$1
    XD_BUILD=$2
    if [ ! -f "$XD_FLOPPY" ]; then
        if [ "${LV_REQUIRE_FREEDOS:-}" = 1 ]; then
            echo "$XD_NAME: FAIL: no FreeDOS boot floppy at $XD_FLOPPY (LV_REQUIRE_FREEDOS=1)"
            exit 1
        fi
        echo "$XD_NAME: SKIP: no FreeDOS boot floppy at $XD_FLOPPY (set LV_FREEDOS_IMG)"
        exit 77
    fi
    local tool
    for tool in qemu-system-i386 mformat mcopy mtype mdir python3 timeout; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
    done
    XD_DIR=$(mktemp -d "/tmp/lvfd.$XD_NAME.XXXXXX")
    XD_C=$XD_DIR/c
    XD_HD=$XD_DIR/hd.img
    XD_QMP=$XD_DIR/qmp.sock
    mkdir -p "$XD_C"
    trap xd_cleanup EXIT
    trap 'exit 1' INT TERM HUP
    trap '' PIPE                  # a QMP client that ended is an error, not a signal
}

xd_bytes() { local b; for b in "$@"; do printf "\\x$(printf %02x "$b")"; done; }

# A FAT16 disk with one partition (no partitioning tool needed), $XD_C's files on it.
xd_make_disk() {
    local last=$((XD_CYLS - 1)) size=$((XD_CYLS * 16 * 63 - 63)) type=6
    [ "$size" -lt 65536 ] && type=4
    truncate -s $((XD_CYLS * 16 * 63 * 512)) "$XD_HD" || fail "no disk image"
    # active, from CHS 0/1/1, FAT16, to the last sector, from LBA 63, the size
    xd_bytes 0x80 1 1 0 $type 15 $((63 | (last >> 8) << 6)) $((last & 255)) 63 0 0 0 \
        $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24)) |
        dd of="$XD_HD" bs=1 seek=446 conv=notrunc status=none
    xd_bytes 0x55 0xaa | dd of="$XD_HD" bs=1 seek=510 conv=notrunc status=none
    # -c 4: 2 KB clusters, so that mformat makes FAT16, not FAT12
    mformat -i "$XD_HD@@$XD_PART" -T "$size" -h 16 -s 63 -H 63 -c 4 :: || fail "mformat failed"
    if [ -n "$(ls -A "$XD_C")" ]; then
        mcopy -i "$XD_HD@@$XD_PART" "$XD_C"/* :: || fail "mcopy onto the disk image failed"
    fi
}

xd_start() {
    local line auto=$XD_DIR/AUTOEXEC.BAT floppy=$XD_DIR/fd.img
    [ -f "$XD_BUILD/VMEXIT.EXE" ] || fail "VMEXIT.EXE is not built"
    cp "$XD_BUILD/VMEXIT.EXE" "$XD_C/"
    xd_make_disk
    {
        printf 'C:\r\necho booted>BOOTED.TXT\r\n'
        for line in "$@"; do
            [ "${line,,}" = exit ] && line=VMEXIT
            printf '%s\r\n' "$line"
        done
    } >"$auto"
    cp "$XD_FLOPPY" "$floppy" || fail "cannot copy the floppy"
    chmod u+w "$floppy"
    mcopy -o -i "$floppy" "$auto" ::AUTOEXEC.BAT || fail "mcopy of AUTOEXEC.BAT failed"
    # -no-reboot: a machine that resets ends, rather than running the autoexec
    # again. C: is virtio-blk (SeaBIOS's INT 13h for it), not IDE: on QEMU 7.2
    # SeaBIOS's ATA driver now and then waits out its 32 s timeout (await_ide),
    # a few boots in a hundred on a busy machine, and in DOS's disk work too.
    # SeaBIOS's own messages go to seabios.log.
    timeout -k 5 "$XD_TIMEOUT" qemu-system-i386 -m 16 -display none -net none -no-reboot \
        -drive "file=$floppy,format=raw,if=floppy" \
        -drive "file=$XD_HD,format=raw,if=virtio,file.locking=off" -boot a \
        -qmp "unix:$XD_QMP,server=on,wait=off" -pidfile "$XD_DIR/qemu.pid" \
        -chardev "file,id=seabios,path=$XD_DIR/seabios.log" \
        -device isa-debugcon,iobase=0x402,chardev=seabios \
        -device isa-debug-exit,iobase=0xf4,iosize=4 >"$XD_DIR/qemu.log" 2>&1 &
    XD_QEMU_PID=$!
    # one QMP client for the whole test, spoken to through two pipes
    mkfifo "$XD_DIR/qmp.in" "$XD_DIR/qmp.out" || fail "mkfifo failed"
    python3 "$XD_HERE/qmp.py" "$XD_QMP" <"$XD_DIR/qmp.in" >"$XD_DIR/qmp.out" 2>>"$XD_DIR/qmp.log" &
    XD_QMPC_PID=$!
    exec {XD_QIN}>"$XD_DIR/qmp.in" {XD_QOUT}<"$XD_DIR/qmp.out"
    local t0=$EPOCHREALTIME
    xd_wait BOOTED.TXT "" "$XD_BOOT_SECS"
    awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "freedos: at C: after %.2f s\n", b - a }'
}

# One command to the QMP client (qmp.py); its result on standard output, its
# error on standard error.
xd_qmp() {
    local IFS=$'\t' reply
    [ -n "$XD_QIN" ] || { echo "no QMP client" >&2; return 1; }
    printf '%s\n' "$*" >&"$XD_QIN" 2>/dev/null || { echo "the QMP client has ended" >&2; return 1; }
    read -r -t 120 reply <&"$XD_QOUT" || { echo "no answer from the QMP client" >&2; return 1; }
    case $reply in
        ok) return 0 ;;
        "ok "*) echo "${reply#ok }"; return 0 ;;
        *) echo "${reply#error }" >&2; return 1 ;;
    esac
}

xd_key() {
    xd_alive || fail "QEMU is gone (before key $1)"
    local out
    # A key that ends QEMU leaves the later ones unsent: what the keys did is
    # judged by the files, as with DOSBox.
    out=$(xd_qmp keys "$XD_KEY_PAUSE" "$@" 2>&1) || { xd_alive && fail "send-key $*: $out"; }
    return 0
}

xd_type() {
    xd_alive || fail "QEMU is gone (before typing $1)"
    xd_qmp type 0.08 "$1" || fail "typing $1"
    sleep "$XD_KEY_PAUSE"
}

# C:'s *.TXT into $XD_C (those gone from C: go from $XD_C too).
xd_sync() {
    local tmp=$XD_DIR/sync
    rm -rf "$tmp"
    mkdir "$tmp"
    mcopy -n -i "$XD_HD@@$XD_PART" '::*.TXT' "$tmp/" >/dev/null 2>&1
    rm -f "$XD_C"/*.TXT
    [ -n "$(ls -A "$tmp")" ] && mv "$tmp"/* "$XD_C/"
    return 0
}

xd_digest() { cat "$XD_C"/*.TXT 2>/dev/null | cksum; }

# Polls until COMMAND... succeeds on a copy of C:'s files that a second read, a
# moment later, gives again: DOS may be writing while mtools reads.
xd_poll() {
    local what=$1 secs=$2 deadline one
    shift 2
    deadline=$(awk -v t="$EPOCHREALTIME" -v s="$secs" 'BEGIN { printf "%.3f", t + s }')
    while :; do
        xd_sync
        if "$@"; then
            one=$(xd_digest)
            sleep 0.1
            xd_sync
            [ "$(xd_digest)" = "$one" ] && "$@" && return 0
        fi
        if ! xd_alive; then     # the files are final now
            xd_sync
            "$@" && return 0
            fail "QEMU ended while waiting for $what"
        fi
        awk -v t="$EPOCHREALTIME" -v d="$deadline" 'BEGIN { exit !(t > d) }' && break
        sleep 0.1
    done
    fail "waited ${secs}s for $what"
}

xd_file_matches() {
    [ -f "$XD_C/$1" ] && { [ -z "$2" ] || grep -qE "$2" "$XD_C/$1"; }
}

xd_wait() {
    local name=$1 regex=${2:-} secs=${3:-15}
    xd_poll "$name${regex:+ matching '$regex'}" "$secs" xd_file_matches "$name" "$regex"
}

xd_until() {
    local what=$1 secs=$2
    shift 2
    xd_poll "$what" "$secs" "$@"
}

# Waits for QEMU to end: VMEXIT's status, anything else is a failure.
xd_finish() {
    local secs=${1:-15} i status
    for i in $(seq $((secs * 10))); do
        if ! xd_alive; then
            wait "$XD_QEMU_PID"
            status=$?
            XD_QEMU_PID=""
            xd_sync
            [ "$status" -eq "$XD_VMEXIT_STATUS" ] ||
                fail "QEMU ended with status $status, not through VMEXIT"
            return 0
        fi
        sleep 0.1
    done
    fail "QEMU did not end within ${secs}s"
}

xd_copy() {
    local f
    for f in "$@"; do
        cp "$XD_BUILD/$f" "$XD_C/" || fail "$f is not built"
    done
}

# A file of C: that is not *.TXT, into $XD_C.
xd_fetch() {
    mcopy -n -i "$XD_HD@@$XD_PART" "::$1" "$XD_C/$1" >/dev/null 2>&1 || fail "no $1 on C:"
}

# For a person looking into a failure: XD_SHOTS=DIR keeps the screens (never
# compared by any test).
xd_shot() {
    [ -n "${XD_SHOTS:-}" ] || return 0
    mkdir -p "$XD_SHOTS"
    xd_screen "$XD_SHOTS/$1.scr" 2>/dev/null || true
}

# Sends KEY and waits up to SECS for TEXT on the screen: prints the seconds that
# took; 1 when it did not come.
xd_watch() { xd_qmp watch "$1" "$2" "$3" 2>/dev/null; }
xd_gone() { xd_qmp gone "$1" "$2" "$3" 2>/dev/null; }

# QEMU writes the files: absolute names.
xd_screen() { xd_qmp screen "$(realpath -m "$1")"; }

xd_mem() { xd_qmp mem "$1" "$2" "$(realpath -m "$3")"; }

# COUNT bytes of the BIOS data area from 40:OFFSET, in hex, one line.
xd_bda() {
    xd_mem $((0x400 + $1)) "$2" "$XD_DIR/bda.bin" || fail "guest memory unreadable"
    od -An -tx1 -v "$XD_DIR/bda.bin" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//' | tr a-f A-F
}
