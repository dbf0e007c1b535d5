#!/bin/bash
# The search benchmark in DOSBox: LV.EXE -N with the generated database as its
# default TARVELL.NG, driven by LVTEST. After F2 the script alternates "ticks 1"
# and a snapshot; the walk plays them at its keyboard polls, so the snapshots
# that still show "Searching" count the timer ticks the walk took (to one tick).
# In the same run SEQREAD (bench/seqread.S) reads the file from start to end
# ROUNDS times, 2048 bytes a DOS call, for the ratio to one sequential read.
# DB=FILE searches that database instead (bench/lvman-bench.sh: MAN2.NG).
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
if [ -n "${DB:-}" ]; then
    cp "$DB" "$work/TARVELL.NG"
    : >"$work/big.src"
else
    python3 "$here/search-gen.py" "$@" >"$work/big.src"
    "$host/lvc" "$work/big.src" -o "$work/TARVELL.NG"
fi
cp "$dosb/LV.EXE" "$dosb/LVTEST.EXE" "$work/"
rounds=${ROUNDS:-10}
as --32 -defsym ROUNDS="$rounds" "$here/seqread.S" -o "$work/seqread.o"
ld -m elf_i386 -Ttext=0x100 -e _start --oformat binary "$work/seqread.o" -o "$work/SEQREAD.COM"
{
    printf 'Space\r\nF3\r\ntype %s\r\nF2\r\n' "${WORD:-needle}"
    for ((i = 1; i <= max; i++)); do printf 'ticks %d\r\nsnap t%d\r\n' "$step" "$i"; done
    printf 'Home\r\nF10\r\n'
} >"$work/SCRIPT.TXT"
# SEQREAD runs twice: alone, and with LVTEST resident, whose INT 21h hook every
# DOS call of the walk passes through too; the ratio takes the second.
printf '@echo off\r\ncls\r\nSEQREAD >SEQ0.TXT\r\nLVTEST SCRIPT.TXT >NUL\r\nif errorlevel 1 goto end\r\nSEQREAD >SEQ.TXT\r\nLV -N\r\n:end\r\n' >"$work/RUN.BAT"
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
    seq=$(tr -dc 0-9 <"$(ls -d "$work"/* | grep -i '/seq.txt$')" || true)
    seq0=$(tr -dc 0-9 <"$(ls -d "$work"/* | grep -i '/seq0.txt$')" || true)
    echo "sequential read in DOSBox without LVTEST: ${seq0:-?} ticks for $rounds reads of the whole file"
    if [ -n "$seq" ] && [ "$seq" -gt 0 ]; then
        echo "sequential read in DOSBox with LVTEST: $seq ticks for $rounds reads of the whole file," \
             "$(awk "BEGIN{printf \"%.2f\", $seq / $rounds}") ticks each"
        echo "ratio to the sequential read: $(awk "BEGIN{printf \"%.1f to %.1f\", $lo * $rounds / $seq, $hi * $rounds / $seq}") x"
    else
        echo "sequential read in DOSBox: not measured (SEQREAD failed)"
    fi
fi
echo "DOSBox run, real time with start-up and every snapshot tick: $(awk "BEGIN{printf \"%.1f\", $end - $start}") s"
