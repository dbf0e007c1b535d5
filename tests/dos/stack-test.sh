#!/bin/bash
# The stack probe in DOSBox. Plays the viewer's deepest paths with LVPROBE.EXE
# (LV.EXE's engine with the stack probe) as LV.EXE, twice each:
#   fill     the start-up stack filled at start; STACK.TXT says how deep it went
#   clobber  LVPROBE=CLOBBER: everything below SP overwritten at every call out
#            and timer tick, so that a read below SP would change what is seen
# Both must give the expected screens. Prints the figures of every path.
# Scripts with `app keyecho` run LVPROBE resident with KEYECHO after it, play
# popups and end with Alt-U, at which STACK.TXT is written again with the tasks'
# deepest use of the Private Stack Area (kind 2 the popup, 1 the timer task);
# only in fill mode: the probe stops clobbering at Keep Process.
#   stack-test.sh BUILD_DIR SCRTOOL SCREEN_DIR STACK_DIR
# SCREEN_DIR holds the screen tests (scripts, expected/, fixtures/); STACK_DIR
# scripts of their own, whose expected screens the simulated PC makes here
# ("# fixtures: NAME" takes SCREEN_DIR/fixtures/NAME).
set -u
here=$(dirname "$0")
build=$1 scrtool=$2 screens=$3 own=$4
hostBin=$(dirname "$scrtool")
paths="search printwait print files colors mark related menus nav"
resident=""

work=$(mktemp -d /tmp/lvstack.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0

# expected screens of our own scripts, from the simulated PC
for script in "$own"/*.script; do
    name=$(basename "$script" .script)
    fx=$(grep -m1 '^# fixtures:' "$script" | sed 's/^# fixtures:[ \t]*//; s/[ \t\r]*$//')
    mkdir -p "$work/dir.$name" "$work/snaps.$name" "$work/expected/$name"
    if [ -n "$fx" ]; then
        cp "$screens/fixtures/$fx"/* "$work/dir.$name/"
        mkdir -p "$work/fixtures/$name" && cp "$screens/fixtures/$fx"/* "$work/fixtures/$name/"
    fi
    for src in "$work/dir.$name"/*.src; do
        [ -e "$src" ] || continue
        base=$(basename "$src" .src)
        "$hostBin/lvc" "$src" -o "$work/dir.$name/${base^^}.NG" || exit 1
    done
    args=$(grep -m1 '^# args:' "$script" | sed 's/^# args:[ \t]*//')
    # shellcheck disable=SC2086  # the engine's options, word by word
    "$hostBin/lv" --dir "$work/dir.$name" --play "$script" --snap-dir "$work/snaps.$name" $args \
        >/dev/null 2>&1 || { echo "$name: the simulated PC failed on it"; exit 1; }
    for snap in "$work/snaps.$name"/*.SCR; do
        "$scrtool" update "$snap" "$work/expected/$name/$(basename "$snap" .SCR).txt" >/dev/null
    done
    if grep -qE '^app[ \t]+keyecho' "$script"; then
        resident="$resident $name"
    else
        paths="$paths $name"
    fi
done

field() {   # field FILE LINE-KEY NAME
    grep -m1 "^$2 " "$1" | tr ' ' '\n' | sed -n "s/^$3=//p"
}

deepest=0 deepestPath=""
printf '%-10s %8s %6s %8s %8s %10s\n' path depth low call-sp stub "clobbered"
for name in $paths; do
    if [ -f "$screens/$name.script" ]; then
        script=$screens/$name.script expected=$screens/expected fixtures=$screens/fixtures/$name
    else
        script=$own/$name.script expected=$work/expected fixtures=$work/fixtures/$name
    fi
    for mode in fill clobber; do
        set=""
        [ $mode = clobber ] && set=LVPROBE=CLOBBER
        out=$(LV_EXE=LVPROBE.EXE LV_SET=$set LV_KEEP_STACK="$work/$name.$mode.txt" \
              "$here/screen-test.sh" "$build" "$scrtool" "$script" "$expected" "$fixtures")
        if [ $? -ne 0 ]; then
            echo "$name ($mode): the viewer misbehaved with the probe:"; echo "$out"; failed=1
        fi
        if [ ! -s "$work/$name.$mode.txt" ]; then
            echo "$name ($mode): no STACK.TXT"; failed=1
        fi
    done
    f=$work/$name.fill.txt c=$work/$name.clobber.txt
    [ -s "$f" ] && [ -s "$c" ] || continue
    depth=$(field "$f" startup depth) low=$(field "$f" startup low)
    bottom=$(field "$f" startup bottom)
    # the stack must not have reached the zeroed area: no overflow
    if [ $((0x$low - 0x$bottom)) -lt 256 ]; then
        echo "$name: the start-up stack came within 256 bytes of its bottom"; failed=1
    fi
    calls=$(field "$c" "mode clobber" call-fills)
    if [ "${calls:-0}" -eq 0 ]; then
        echo "$name: the clobber run filled nothing"; failed=1
    fi
    printf '%-10s %8s %6s %8s %8s %10s\n' "$name" "$depth" "$low" "$(field "$f" startup call-sp)" \
        "$(field "$f" stub depth)" "$calls+$(field "$c" "mode clobber" tick-fills)"
    if [ "$depth" -gt "$deepest" ]; then deepest=$depth deepestPath=$name; fi
done
any=$(ls "$work"/*.fill.txt 2>/dev/null | head -1)
if [ -n "$any" ]; then
    echo "start-up stack top $(field "$any" startup top), bottom $(field "$any" startup bottom)"
    echo "one interrupt, stub and an empty handler, nested on an engine stack:" \
         "$(field "$any" nested-frame bytes) bytes"
    echo "from a foreign stack: $(field "$any" foreign-frame interrupted) bytes there," \
         "$(field "$any" foreign-frame stub) on the stub stack"
fi
echo "deepest: $deepest bytes ($deepestPath)"

# The popups of the resident runs, on the Private Stack Area.
taskField() {   # taskField FILE KIND NAME
    grep -m1 "^task kind=$2 " "$1" | tr -d '\r' | tr ' ' '\n' | sed -n "s/^$3=//p"
}
[ -n "$resident" ] && printf '\n%-10s %6s %6s %6s %6s %6s %8s\n' resident popup runs area margin timer stub
for name in $resident; do
    out=$(LV_EXE=LVPROBE.EXE LV_KEEP_STACK="$work/$name.res.txt" \
          "$here/screen-test.sh" "$build" "$scrtool" "$own/$name.script" "$work/expected" "$work/fixtures/$name")
    if [ $? -ne 0 ]; then
        echo "$name (resident): the viewer misbehaved with the probe:"; echo "$out"; failed=1
    fi
    f=$work/$name.res.txt
    if ! grep -q '^task kind=2 ' "$f" 2>/dev/null; then
        echo "$name (resident): no popup figures in STACK.TXT"; cat "$f" 2>/dev/null; failed=1; continue
    fi
    depth=$(taskField "$f" 2 depth) top=$(taskField "$f" 2 top) bottom=$(taskField "$f" 2 bottom)
    area=$((0x$top - 0x$bottom)) margin=$((0x$top - 0x$bottom - $(taskField "$f" 2 depth)))
    if [ "$margin" -lt 256 ]; then
        echo "$name: the popup came within 256 bytes of the bottom of its stack"; failed=1
    fi
    timer=-
    if grep -q '^task kind=1 ' "$f"; then
        timer=$(taskField "$f" 1 depth)
        t1=$((0x$(taskField "$f" 1 top) - 0x$(taskField "$f" 1 bottom) - timer))
        [ "$t1" -lt 256 ] && { echo "$name: the timer task came within 256 bytes of its bottom"; failed=1; }
    fi
    printf '%-10s %6s %6s %6s %6s %6s %8s\n' "$name" "$depth" "$(taskField "$f" 2 runs)" "$area" \
        "$margin" "$timer" "$(field "$f" stub depth)"
    if [ "$depth" -gt "${popupDeepest:-0}" ]; then popupDeepest=$depth popupPath=$name; fi
done
[ -n "$resident" ] && echo "deepest popup: ${popupDeepest:-0} bytes (${popupPath:-none})"
exit $failed
