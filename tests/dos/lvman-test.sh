#!/bin/bash
# The manual's database in DOS: lvman builds MAN2.NG from the test pages
# (tests/tools/manpages.sh) and LV -N in DOSBox opens it with Select File beside the guide, browses it (a list,
# a page), searches all its lists (F3, F2), follows a page's Related Topics
# and steps to the second part of a long page (Gray +), with every screen as
# the simulated PC shows the same keys.
#   lvman-test.sh BUILD_DIR LVMAN LV_HOST SCRTOOL
set -u
export LC_ALL=C
here=$(dirname "$0")
build=$1 lvman=$2 lv=$3 scrtool=$4
dir=$(mktemp -d /tmp/lvmandos.XXXXXX)
[ -n "${KEEP:-}" ] && echo "work: $dir" >&2 || trap 'rm -rf "$dir"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; return 1; fi; }

. "$here/../tools/manpages.sh"
make_manual "$dir/man"
c=$dir/c
mkdir -p "$c" "$dir/host" "$dir/snaps"
"$lvman" -M "$dir/man" -o "$c" -q --timeout 2 2 || { echo "FAIL: lvman"; exit 1; }
check "lvman wrote MAN2.NG alone" '[ "$(ls "$c")" = MAN2.NG ]'
rm -rf "$c/.lvman"
cp "$c/MAN2.NG" "$dir/host/"
cp "$build/LV.EXE" "$build/LVTEST.EXE" "$c/"
# the engine opens TARVELL.NG first; Select File (F2) lists MAN2.NG beside it
cp "$(dirname "$lv")/TARVELL.NG" "$c/" && cp "$c/TARVELL.NG" "$dir/host/"

# the F list first; fputs(3) to puts's page, its related topic printf(3);
# all lists searched for write; the long page's second part
cat >"$dir/viewer.script" <<'EOF'
Space
F2
snap files
Enter
snap list
Down
Enter
snap puts
Enter
snap related
Enter
snap printf
F3
type write
F2
TICKS
snap search
Enter
snap write
F3
type long
F2
TICKS
Enter
GrayPlus
snap part2
F10
EOF
# the walk plays a command at each keyboard poll: ticks, so that no key is lost to it
ticks=$(for ((i = 0; i < 30; i++)); do echo 'ticks 1'; done)
sed -i "s/^TICKS\$/${ticks//$'\n'/\\n}/" "$dir/viewer.script"
sed 's/$/\r/' "$dir/viewer.script" >"$c/SCRIPT.TXT"
printf '%s\r\n' '@echo off' 'cls' 'LVTEST SCRIPT.TXT >NUL' 'if errorlevel 1 goto end' 'LV -N' ':end' >"$c/RUN.BAT"
"$here/dosbox-run.sh" -t 60 "$c" 'CALL RUN.BAT' >/dev/null
rc=$?
[ $rc -eq 124 ] && { echo "FAIL: DOSBox did not finish (timeout)"; ls "$c"; exit 1; }
[ -f "$c/STALL.TXT" ] && { echo "FAIL: the script ran out while LV waited for input"; exit 1; }

"$lv" --dir "$dir/host" --play "$dir/viewer.script" --snap-dir "$dir/snaps" -- -N >/dev/null 2>&1
shot() {  # the DOS snapshot of NAME
    ls "$c"/* 2>/dev/null | grep -i "/$1\.scr$"
}
for snap in files list puts related printf search write part2; do
    got=$(shot $snap)
    check "the snapshot $snap was taken in DOS" '[ -n "$got" ] && [ -f "$dir/snaps/$snap.SCR" ]' || continue
    "$scrtool" update "$dir/snaps/$snap.SCR" "$dir/$snap.txt" >/dev/null
    check "$snap: DOS shows what the simulated PC shows" '"$scrtool" compare "$got" "$dir/$snap.txt"'
    "$scrtool" show "$got" >"$dir/$snap.show"
done
shows() { grep -qF -- "$2" "$dir/$1.show"; }
check "Select File lists MAN2.NG beside the guide" \
    'shows files "Manual 2, 3: system calls, functions" && shows files "Lorvane User"'
check "the first list: fprintf(3) and fputs(3)" 'shows list "fprintf(3)" && shows list "fputs(3)"'
check "fputs(3) leads to puts's page" 'shows puts "PUTS(3)" && shows puts "output of strings"'
check "its Related Topics: printf(3)" 'shows related "printf(3)  formatted output conversion"'
check "which leads to printf's page" 'shows printf "PRINTF(3)" && shows printf "SYNOPSIS"'
check "the search finds write(2)'s list line" 'shows search "write(2)"'
check "and Enter its page" 'shows write "WRITE(2)"'
check "Gray + steps to the long page's second part" 'shows part2 "long(3), part 2 of"'

[ $fail -eq 0 ] && echo "lvman: MAN2.NG in DOSBox as on the simulated PC OK"
exit $fail
