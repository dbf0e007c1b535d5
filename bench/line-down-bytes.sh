#!/bin/bash
# Bytes lv writes to a terminal for the common steps in the shipped guide (Line
# Down, PgDn, opening an entry, the Options / Help window and back) against the
# bytes the changed cells need (see repaint-need.py for how they are counted).
# lv runs in a tmux pane under script(1), whose typescript grows by what lv writes.
#   bench/line-down-bytes.sh [HOST_BUILD_DIR]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/host}" && pwd)
work=$(mktemp -d /tmp/lvbench.XXXXXX)
session=lvbench$$
trap 'tmux kill-session -t $session 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/dir"
cp "$build/TARVELL.NG" "$work/dir/"
cols=100 rows=30
tmux new-session -d -s $session -x $cols -y $rows \
    "script -q -f -c '$build/lv --dir $work/dir' $work/typescript"
settle() { sleep 1; }
size() { stat -c %s "$work/typescript"; }
settle
steps=()
step() {  # NAME KEY
    local before after
    before=$(size)
    tmux send-keys -t $session "$2"
    settle
    after=$(size)
    tmux capture-pane -p -t $session > "$work/typescript.$1.txt"
    steps+=("$1:$before:$after")
}
step welcome Space
for n in 1 2 3; do step "line-down-$n" Down; done
for n in 1 2; do step "pgdn-$n" PageDown; done
step open-entry Enter
step entry-line-down Down
step entry-pgdn PageDown
step back Escape
step options-help F1
step options-line-down Down
step options-close Escape
tmux send-keys -t $session F10
sleep 0.5
python3 "$here/repaint-need.py" "$work/typescript" $cols $rows "${steps[@]}"
