#!/bin/bash
# The DOS archive: its listing (LV.EXE, TARVELL.NG, README.TXT, LV.CLP, 8.3
# names, no folders); README.TXT in code page 437 with CR LF line ends, within
# 79 columns, listing the options LV -H shows; then, unpacked into C:\LV and
# started from another directory in DOSBox, LV.EXE shows its usage screen, goes
# resident and unloads, and its viewer opens the archive's TARVELL.NG as the
# simulated PC shows it, leaving the archive's LV.CLP as it was.
#   archive-test.sh BUILD_DIR ZIP LV_HOST SCRTOOL
set -u
export LC_ALL=C
here=$(dirname "$0")
build=$1 zip=$2 lv=$3 scrtool=$4
dir=$(mktemp -d /tmp/lvarchive.XXXXXX)
trap 'rm -rf "$dir"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; return 1; fi; }

[ -f "$zip" ] || { echo "FAIL: no archive $zip"; exit 1; }
unzip -l "$zip"
check "the archive is whole" 'unzip -tq "$zip" >/dev/null'
unzip -Z1 "$zip" | sort >"$dir/names"
check "it holds LV.EXE, TARVELL.NG, README.TXT and LV.CLP" \
    '[ "$(tr "\n" " " <"$dir/names")" = "LV.CLP LV.EXE README.TXT TARVELL.NG " ]'
check "every name is an 8.3 name" '! grep -vqE "^[A-Z0-9_-]{1,8}(\.[A-Z0-9_-]{1,3})?$" "$dir/names"'

c=$dir/c
mkdir -p "$c/LV" "$c/WORK"
unzip -q "$zip" -d "$c/LV" || { echo "FAIL: unzip"; exit 1; }
check "LV.EXE and TARVELL.NG are the build's" \
    'cmp -s "$c/LV/LV.EXE" "$build/LV.EXE" && cmp -s "$c/LV/TARVELL.NG" "$build/TARVELL.NG"'

readme=$c/LV/README.TXT
check "README.TXT ends every line with CR LF" \
    '[ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d " ")" = 0d0a ] && ! tr -d "\r" <"$readme" | cmp -s - "$readme" &&
     [ "$(grep -c $'"'"'\r$'"'"' "$readme")" -eq "$(wc -l <"$readme")" ]'
check "README.TXT is code page 437 (the check mark is byte FBh, not UTF-8)" \
    'grep -q $'"'"'\xfb'"'"' "$readme" && ! iconv -f UTF-8 -t UTF-8 "$readme" >/dev/null 2>&1'
check "README.TXT keeps within 79 columns" '! tr -d "\r" <"$readme" | awk "length > 79" | grep -q .'
for topic in 'LH C:\LV\LV' 'LV -U' 'left Shift+F1' 'LV.CLP' 'LV.RCM'; do
    check "README.TXT tells of $topic" 'grep -qF "$topic" "$readme"'
done

# LVTEST plays the keys: Space past the resident start's welcome screen, then
# into LV -N: Space, the guide's first list, F10.
cp "$build/LVTEST.EXE" "$build/SCRDUMP.EXE" "$c/"
cp "$c/LV/LV.CLP" "$dir/LV.CLP.before"
printf 'Space\r\nSpace\r\nsnap guide\r\nF10\r\n' >"$c/SCRIPT.TXT"
printf '%s\r\n' '@echo off' 'cls' 'cd \WORK' 'C:\LV\LV -H' 'C:\SCRDUMP C:\USAGE.TXT' \
    'cls' 'C:\LVTEST C:\SCRIPT.TXT >NUL' 'C:\LV\LV' 'C:\SCRDUMP C:\LOADED.TXT' \
    'cls' 'C:\LV\LV -U' 'C:\SCRDUMP C:\UNLOADED.TXT' 'cls' 'C:\LV\LV -N' >"$c/RUN.BAT"
"$here/dosbox-run.sh" -t 60 "$c" 'CALL RUN.BAT' >/dev/null
rc=$?
[ $rc -eq 124 ] && { echo "FAIL: DOSBox did not finish (timeout)"; ls -R "$c"; exit 1; }

screen() { tr -d '\r' <"$c/$1" 2>/dev/null | head -25; }
screen USAGE.TXT >"$dir/usage"
check "LV -H from the archive shows the usage screen" 'grep -q "Command Line Usage: LV <parameters>" "$dir/usage"' ||
    cat "$dir/usage"
# the options as LV -H lists them and as README.TXT does: -Ffilename is -F
sed -nE $'s/^ *\xba +(-[A-Za-z0-9]+).*/\\1/p' "$dir/usage" | grep -oE '^-[A-Z0-9]+' | sort >"$dir/opts.screen"
tr -d '\r' <"$readme" | sed -nE 's/^  (-[A-Za-z0-9]+)  .*/\1/p' | grep -oE '^-[A-Z0-9]+' | sort >"$dir/opts.readme"
check "LV -H lists options" '[ "$(wc -l <"$dir/opts.screen")" -ge 10 ]'
check "README.TXT lists the options LV -H does (< LV -H only, > README only)" \
    'diff "$dir/opts.screen" "$dir/opts.readme"' || diff "$dir/opts.screen" "$dir/opts.readme"
check "LV from the archive stays resident" 'screen LOADED.TXT | grep -q "Lt-Shift-F1"' || screen LOADED.TXT
check "LV -U unloads it" 'screen UNLOADED.TXT | grep -q "Lorvane Unloaded from Memory."' || screen UNLOADED.TXT

# the viewer in DOS against the simulated PC's, on the archive's own files
mkdir -p "$dir/host" "$dir/snaps"
cp "$c/LV/TARVELL.NG" "$dir/LV.CLP.before" "$dir/host/" && mv "$dir/host/LV.CLP.before" "$dir/host/LV.CLP"
tr -d '\r' <"$c/SCRIPT.TXT" | sed 1d >"$dir/viewer.script"
"$lv" --dir "$dir/host" --play "$dir/viewer.script" --snap-dir "$dir/snaps" -- -N >/dev/null 2>&1
"$scrtool" update "$dir/snaps/guide.SCR" "$dir/guide.txt" >/dev/null
got=$(ls "$c/WORK"/* 2>/dev/null | grep -i '/guide\.scr$')
check "the viewer took its snapshot in C:\\WORK" '[ -n "$got" ]'
check "the viewer opens the archive's guide as on the simulated PC" '"$scrtool" compare "$got" "$dir/guide.txt"'
check "the guide is TARVELL.NG" 'grep -q "Lorvane User.s Guide" "$dir/guide.txt"'
check "LV leaves the archive's LV.CLP as it was" 'cmp -s "$c/LV/LV.CLP" "$dir/LV.CLP.before"'
# (LVTEST's snapshots are all C:\WORK may hold)
check "and writes nothing into the current directory" '! ls "$c/WORK" | grep -qivE "^(guide|exit)\.scr$"' || ls "$c/WORK"

[ $fail -eq 0 ] && echo "archive: listing, README.TXT and LV.EXE from it in DOSBox OK"
exit $fail
