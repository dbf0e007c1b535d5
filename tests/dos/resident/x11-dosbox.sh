# Sourced by the resident-engine tests (through machine.sh, the default machine):
# DOSBox 0.74 in a window of an X server of its own (Xvfb), with key presses from
# xdotool. DOSBox takes no keys injected through the keyboard controller, so real
# X key events are what reach INT 09h.
#   xd_setup NAME BUILD_DIR  work folder $XD_C (mounted as C:), Xvfb, traps
#   xd_start LINE...         DOSBox with these [autoexec] lines, window found
#   xd_key KEY...            one xdotool key each, with a pause for the engine
#   xd_type TEXT             typed (lower case: a Shift-ed letter can get lost)
#   xd_wait FILE [REGEX [SECS]]  waits until C:\FILE exists (and matches)
#   xd_until WHAT SECS CMD...  waits until CMD succeeds
#   xd_finish [SECS]         waits for DOSBox to end
#   xd_copy FILE...          build/dos files onto C:
#   fail MESSAGE             prints, shows what DOSBox said, exits 1
# What qemu-freedos.sh has besides: xd_sync and xd_fetch have nothing to do here;
# xd_watch and xd_gone only send their key, xd_screen and xd_bda return 2 (not known).
# Missing Xvfb, xdotool or dosbox is a failure, not a skip.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/../dosbox-conf.sh"

XD_MACHINE=dosbox
XD_CYCLES=${XD_CYCLES:-20000}
XD_TIMEOUT=${XD_TIMEOUT:-90}
XD_KEY_PAUSE=${XD_KEY_PAUSE:-0.25}
XD_NAME=test
XD_BUILD=""
XD_DIR=""
XD_C=""
XD_XVFB_PID=""
XD_DOSBOX_PID=""
XD_WINDOW=""

fail() {
    echo "$XD_NAME: FAIL: $*"
    if [ -n "$XD_C" ]; then
        echo "files on C: $(ls "$XD_C" | tr '\n' ' ')"
        local f
        for f in "$XD_C"/*.TXT; do
            [ -f "$f" ] && { echo "--- $(basename "$f")"; head -40 "$f"; }
        done
    fi
    [ -f "$XD_DIR/dosbox.log" ] && { echo "--- dosbox.log (DISPLAY=${DISPLAY:-})"; tail -5 "$XD_DIR/dosbox.log"; }
    exit 1
}

xd_cleanup() {
    [ -n "$XD_DOSBOX_PID" ] && kill "$XD_DOSBOX_PID" 2>/dev/null
    [ -n "$XD_XVFB_PID" ] && kill "$XD_XVFB_PID" 2>/dev/null
    [ -n "$XD_DOSBOX_PID" ] && wait "$XD_DOSBOX_PID" 2>/dev/null
    [ -n "$XD_XVFB_PID" ] && wait "$XD_XVFB_PID" 2>/dev/null
    [ -n "$XD_DIR" ] && [ -z "${XD_KEEP:-}" ] && rm -rf "$XD_DIR"
}

xd_setup() {
    XD_NAME=$1
    XD_BUILD=$2
    local tool
    for tool in Xvfb xdotool dosbox timeout; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/install-deps.sh)"
    done
    XD_DIR=$(mktemp -d "/tmp/lvres.$XD_NAME.XXXXXX")
    XD_C=$XD_DIR/c
    mkdir -p "$XD_C"
    trap xd_cleanup EXIT
    # Xvfb picks a free display itself and names it on the descriptor.
    timeout -k 5 "$XD_TIMEOUT" Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset \
        3>"$XD_DIR/display" >"$XD_DIR/xvfb.log" 2>&1 &
    XD_XVFB_PID=$!
    local i
    for i in $(seq 100); do
        [ -s "$XD_DIR/display" ] && break
        kill -0 "$XD_XVFB_PID" 2>/dev/null || fail "Xvfb did not start: $(cat "$XD_DIR/xvfb.log")"
        sleep 0.1
    done
    [ -s "$XD_DIR/display" ] || fail "Xvfb named no display"
    export DISPLAY=:$(head -1 "$XD_DIR/display")
    for i in $(seq 50); do
        xdotool getmouselocation >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "the X server on $DISPLAY does not answer"
}

xd_start() {
    local conf=$XD_DIR/dosbox.conf
    dosbox_conf normal "fixed $XD_CYCLES" "$XD_C" "$@" >"$conf"
    SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
        timeout -k 5 "$XD_TIMEOUT" dosbox -conf "$conf" -noconsole >"$XD_DIR/dosbox.log" 2>&1 &
    XD_DOSBOX_PID=$!
    local i
    for i in $(seq 100); do
        XD_WINDOW=$(xdotool search --class dosbox 2>/dev/null | tail -1)
        [ -n "$XD_WINDOW" ] && return 0
        kill -0 "$XD_DOSBOX_PID" 2>/dev/null || fail "DOSBox ended before its window appeared"
        sleep 0.1
    done
    fail "no DOSBox window"
}

xd_key() {
    local k
    for k in "$@"; do
        kill -0 "$XD_DOSBOX_PID" 2>/dev/null || fail "DOSBox is gone (before key $k)"
        # A key that ends DOSBox makes xdotool fail on the vanished window: what
        # the key did is judged by the files, not here.
        xdotool key --window "$XD_WINDOW" "$k" 2>/dev/null
        sleep "$XD_KEY_PAUSE"
    done
}

xd_type() {
    xdotool type --window "$XD_WINDOW" --delay 80 "$1" 2>/dev/null || fail "xdotool type $1"
    sleep "$XD_KEY_PAUSE"
}

# DOS writes upper-case names; the file counts once it is there and, with a
# pattern, once a line of it matches.
xd_wait() {
    local name=$1 regex=${2:-} secs=${3:-15} i f
    for i in $(seq $((secs * 10))); do
        f=$XD_C/$name
        if [ -f "$f" ] && { [ -z "$regex" ] || grep -qE "$regex" "$f"; }; then
            return 0
        fi
        kill -0 "$XD_DOSBOX_PID" 2>/dev/null || fail "DOSBox ended while waiting for $name"
        sleep 0.1
    done
    fail "waited ${secs}s for $name${regex:+ matching '$regex'}"
}

# Polls until COMMAND... succeeds.
xd_until() {
    local what=$1 secs=$2 i
    shift 2
    for i in $(seq $((secs * 10))); do
        "$@" && return 0
        kill -0 "$XD_DOSBOX_PID" 2>/dev/null || fail "DOSBox ended while waiting for $what"
        sleep 0.1
    done
    fail "waited ${secs}s for $what"
}

# Waits for DOSBox to run to its end (the autoexec's exit).
xd_finish() {
    local secs=${1:-15} i
    for i in $(seq $((secs * 10))); do
        kill -0 "$XD_DOSBOX_PID" 2>/dev/null || { wait "$XD_DOSBOX_PID"; XD_DOSBOX_PID=""; return 0; }
        sleep 0.1
    done
    fail "DOSBox did not end within ${secs}s"
}

# For a person looking into a failure: XD_SHOTS=DIR keeps screenshots (never
# compared by any test).
xd_shot() {
    [ -n "${XD_SHOTS:-}" ] || return 0
    mkdir -p "$XD_SHOTS"
    xwd -root -silent 2>/dev/null | convert xwd:- -crop 660x440+0+0 "$XD_SHOTS/$1.png" 2>/dev/null
}

# The FreeDOS machine's functions: DOSBox's C: is $XD_C itself, and its memory
# cannot be read from outside (2: not known).
xd_sync() { :; }
xd_fetch() { [ -f "$XD_C/$1" ] || fail "no $1 on C:"; }
xd_watch() { xd_key "$1"; return 2; }
xd_gone() { xd_key "$1"; return 2; }
xd_screen() { return 2; }
xd_bda() { return 2; }

xd_copy() {
    local f
    for f in "$@"; do
        cp "$XD_BUILD/$f" "$XD_C/" || fail "$f is not built"
    done
}
