#!/bin/bash
# Keys per second of the host viewer: plays a long browsing session over the
# shipped guide through lv --play and divides the keys by the time taken.
#   bench/keys-per-second.sh [HOST_BUILD_DIR] [ROUNDS]
set -eu
build=${1:-build/host} rounds=${2:-400}
work=$(mktemp -d /tmp/lvbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dir" "$work/snaps"
cp "$build/TARVELL.NG" "$work/dir/"
# One round: down a list, into an entry and its related topics, paging, back up,
# through the menus, the Options / Help window, the file list and Full Screen.
round='Down
Down
Enter
PgDn
PgUp
End
Home
Enter
Down
Esc
Esc
Right
Down
Enter
Right
Enter
Left
Esc
F1
Down
Esc
F2
Esc
F9
F9
Shift+Down
Shift+Up
Up
Up'
{
    echo "Space"
    for ((i = 0; i < rounds; i++)); do echo "$round"; done
    echo "F10"
} >"$work/browse.script"
keys=$(grep -vc '^$' "$work/browse.script")
start=$(date +%s.%N)
"$build/lv" --dir "$work/dir" --play "$work/browse.script" --snap-dir "$work/snaps" -- -N
end=$(date +%s.%N)
awk -v k="$keys" -v s="$start" -v e="$end" \
    'BEGIN { t = e - s; printf "%d keys in %.2f s: %.0f keys per second\n", k, t, k / t }'
