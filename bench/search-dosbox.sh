#!/bin/bash
# The search benchmark in DOSBox: LV.EXE -N with the generated database as its
# default TARVELL.NG, driven by LVTEST. After F2 the script alternates "ticks 1"
# and a snapshot; the walk plays them at its keyboard polls, so the snapshots
# that still show "Searching" count the timer ticks the walk took (to one tick).
#   bench/search-dosbox.sh HOST_BUILD_DIR DOS_BUILD_DIR [CYCLES [MENUS FANOUT LINES]]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
host=$(cd "$1" && pwd)
dosb=$(cd "$2" && pwd)
cycles=${3:-max}
shift 3 2>/dev/null || shift $#
# LVTEST holds 1024 commands: at most 500 snapshots, STEP ticks apart.
step=${STEP:-1}
max=${SNAPS:-400}
work=$(mktemp -d /tmp/lvsearchdos.XXXXXX)
[ -n "${KEEP:-}" ] || trap 'rm -rf "$work"' EXIT; echo "work: $work" >&2
python3 "$here/search-gen.py" "$@" >"$work/big.src"
"$host/lvc" "$work/big.src" -o "$work/TARVELL.NG"
cp "$dosb/LV.EXE" "$dosb/LVTEST.EXE" "$work/"
{
    printf 'Space\r\nF3\r\ntype needle\r\nF2\r\n'
    for ((i = 1; i <= max; i++)); do printf 'ticks %d\r\nsnap t%d\r\n' "$step" "$i"; done
    printf 'Home\r\nF10\r\n'
} >"$work/SCRIPT.TXT"
printf '@echo off\r\ncls\r\nLVTEST SCRIPT.TXT >NUL\r\nif errorlevel 1 goto end\r\nLV -N\r\n:end\r\n' >"$work/RUN.BAT"
start=$(date +%s.%N)
"$src/tests/dos/dosbox-run.sh" -t ${TIMEOUT:-280} -c "$cycles" "$work" 'CALL RUN.BAT' >/dev/null || true
end=$(date +%s.%N)
searching=0
for ((i = 1; i <= max; i++)); do
    f=$(ls "$work" | grep -i -x "t$i.scr" || true)
    [ -n "$f" ] || break
    if "$host/scrtool" show "$work/$f" | grep -q 'Searching'; then
        searching=$i
    else
        break
    fi
done
echo "database: $(stat -c %s "$work/TARVELL.NG") bytes, $(grep -c '^short' "$work/big.src") short entries; DOSBox cycles=$cycles"
if [ "$searching" -ge "$max" ]; then
    echo "the walk took more than $((max * step)) ticks (raise STEP)"
else
    lo=$((searching * step)) hi=$(((searching + 1) * step))
    echo "all-short-entries walk in DOSBox: $lo to $hi timer ticks" \
         "($(awk "BEGIN{printf \"%.1f to %.1f\", $lo / 18.2, $hi / 18.2}") s at 18.2 ticks a second)"
fi
echo "DOSBox run, real time with start-up and every snapshot tick: $(awk "BEGIN{printf \"%.1f\", $end - $start}") s"
