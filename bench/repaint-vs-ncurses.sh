#!/bin/bash
# The bytes lv writes for the common steps in the shipped guide (the steps of
# line-down-bytes.sh) against what ncurses' optimiser writes for the same
# screens: lv --play takes a snapshot after each step, repaint-vs-ncurses draws
# the snapshots one after the other with both writers, in a 100x30 terminal.
#   bench/repaint-vs-ncurses.sh [HOST_BUILD_DIR] [TERM...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build=$(cd "${1:-build/host}" && pwd)
shift || true
terms=("$@")
[ ${#terms[@]} -gt 0 ] || terms=(tmux-256color xterm-256color screen-256color)
work=$(mktemp -d /tmp/lvbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir" "$work/snaps"
cp "$build/TARVELL.NG" "$work/dir/"
steps=(welcome:Space line-down-1:Down line-down-2:Down line-down-3:Down pgdn-1:PgDn pgdn-2:PgDn
       open-entry:Enter entry-line-down:Down entry-pgdn:PgDn back:Esc options-help:F1
       options-line-down:Down options-close:Esc)
{
    echo "snap s00"
    n=1
    for s in "${steps[@]}"; do
        echo "${s#*:}"
        printf 'snap s%02d\n' $n
        n=$((n + 1))
    done
    echo F10
} >"$work/steps.script"
"$build/lv" --play "$work/steps.script" --snap-dir "$work/snaps" --dir "$work/dir" -- -N >/dev/null
args=("start=$work/snaps/s00.SCR")
n=1
for s in "${steps[@]}"; do
    args+=("${s%%:*}=$(printf '%s/snaps/s%02d.SCR' "$work" $n)")
    n=$((n + 1))
done
g++ -std=c++20 -O2 -I"$src/host" "$here/repaint-vs-ncurses.cpp" "$src/host/repaint.cpp" \
    "$build/liblv_screenfile.a" -lncursesw -ltinfo -o "$work/repaint-vs-ncurses"
for t in "${terms[@]}"; do
    echo "TERM=$t"
    "$work/repaint-vs-ncurses" "$t" 100 30 "${args[@]}"
done
