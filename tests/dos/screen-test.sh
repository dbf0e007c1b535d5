#!/bin/bash
# One screen test in DOSBox: plays tests/screen/NAME.script through LVTEST before
# LV.EXE and compares every snapshot with the expected screens the simulated PC is
# held to; with a "# printer: FILE" line, PRINTER.OUT must equal FILE there too.
# A script with `app keyecho [00|10]` runs KEYECHO.EXE in the same mode after LV
# (which then stays resident), and the rest of the script plays into KEYECHO and
# the popups over it; the line itself, the player's own, is left out for LVTEST.
#   screen-test.sh BUILD_DIR SCRTOOL SCRIPT EXPECTED_DIR FIXTURES_DIR
# For the stack test: LV_EXE plays another build of the engine as LV.EXE,
# LV_SET is a "NAME=VALUE" set in DOS before it runs, and STACK.TXT is copied to
# LV_KEEP_STACK when that is given.
set -u
here=$(dirname "$0")
build=$1 scrtool=$2 script=$3 expected=$4 fixtures=$5
name=$(basename "$script" .script)

argsLine=$(grep -m1 '^# args:' "$script" | sed 's/^# args:[ \t]*//')
engineArgs=""
case " $argsLine " in
    *" -- "*) engineArgs=${argsLine#*-- } ;;
esac
wantRc=$(grep -m1 '^# exit:' "$script" | sed 's/^# exit:[ \t]*//')
printerFile=$(grep -m1 '^# printer:' "$script" | sed 's/^# printer:[ \t]*//; s/[ \t\r]*$//')
# "# cursor: shape": the cursor's shape and blink are compared too
cursorOption=""
grep -qE '^# cursor:[[:blank:]]*shape' "$script" && cursorOption=--cursor
appLine=$(grep -m1 -E '^app[ \t]+keyecho' "$script" | sed 's/[ \t]*#.*//; s/[ \t\r]*$//')
appRun=""
if [ -n "$appLine" ]; then
    read -r _ _ fn <<<"$appLine"
    appRun="KEYECHO ${fn:-10}"$'\r\n'
fi

dir=$(mktemp -d /tmp/lvscreen.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$build/${LV_EXE:-LV.EXE}" "$dir/LV.EXE" || exit 1
cp "$build/LVTEST.EXE" "$dir/" || exit 1
[ -n "$appRun" ] && { cp "$build/KEYECHO.EXE" "$dir/" || exit 1; }
[ -d "$fixtures" ] && cp "$fixtures"/* "$dir/"
# Databases come as sources, compiled by the host build's lvc beside scrtool.
for src in "$dir"/*.src; do
    [ -e "$src" ] || continue
    base=$(basename "$src" .src)
    "$(dirname "$scrtool")/lvc" "$src" -o "$dir/${base^^}.NG" || { echo "$name: lvc failed on $src"; exit 1; }
    rm -f "$src"
done
# the line number of every other line stays, for LVTEST's messages
sed -E 's/^(app[ \t])/# \1/' "$script" >"$dir/SCRIPT.TXT"
# A batch file with echo off: the screen is clear and the cursor at the top left
# when LV starts, as on the simulated PC.
setLine=""
[ -n "${LV_SET:-}" ] && setLine="set ${LV_SET}"$'\r\n'
printf '@echo off\r\ncls\r\n%sLVTEST SCRIPT.TXT >NUL\r\nif errorlevel 1 goto end\r\nLV %s\r\n%s:end\r\n' \
    "$setLine" "$engineArgs" "$appRun" >"$dir/RUN.BAT"
"$here/dosbox-run.sh" -t 60 "$dir" 'CALL RUN.BAT' >/dev/null
rc=$?
[ $rc -eq 124 ] && { echo "$name: DOSBox did not finish (timeout)"; ls "$dir"; exit 1; }
if [ -f "$dir/STALL.TXT" ]; then
    echo "$name: the script ran out while LV waited for input"; exit 1
fi

failed=0
shopt -s nullglob nocaseglob
if [ -n "${LV_KEEP_STACK:-}" ]; then
    for f in "$dir"/*; do
        [ "$(basename "${f,,}")" = stack.txt ] && cp "$f" "$LV_KEEP_STACK"
    done
fi
for want in "$expected/$name"/*.txt; do
    [ -n "$printerFile" ] && [ "$(basename "$want")" = "$printerFile" ] && continue
    base=$(basename "$want" .txt)
    got=""
    for f in "$dir"/*.SCR; do
        [ "$(basename "${f,,}" .scr)" = "${base,,}" ] && got=$f
    done
    if [ -z "$got" ]; then
        echo "$name: snapshot $base was not taken in DOS"; failed=1; continue
    fi
    "$scrtool" compare $cursorOption "$got" "$want" || { echo "$name: $base differs in DOS"; failed=1; }
done
if [ -n "$printerFile" ]; then
    got=""
    for f in "$dir"/*; do
        [ "$(basename "${f,,}")" = printer.out ] && got=$f
    done
    if [ -z "$got" ]; then
        echo "$name: PRINTER.OUT not written in DOS"; failed=1
    elif ! cmp -s "$got" "$expected/$name/$printerFile"; then
        echo "$name: printer output differs in DOS ($(stat -c %s "$got") bytes printed)"; failed=1
    fi
fi
[ $failed -eq 0 ] && echo "$name: DOS snapshots match"
exit $failed
