#!/bin/bash
# Bytes lv writes to a terminal for one Line Down in the shipped guide: lv runs in
# a tmux pane under script(1), whose typescript grows by what lv writes.
#   bench/line-down-bytes.sh [HOST_BUILD_DIR]
set -eu
build=$(cd "${1:-build/host}" && pwd)
work=$(mktemp -d /tmp/lvbench.XXXXXX)
session=lvbench$$
trap 'tmux kill-session -t $session 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/dir"
cp "$build/TARVELL.NG" "$work/dir/"
tmux new-session -d -s $session -x 100 -y 30 \
    "script -q -f -c '$build/lv --dir $work/dir' $work/typescript"
settle() { sleep 1; }
settle
tmux send-keys -t $session Space   # past the Welcome Screen
settle
for n in 1 2 3; do
    before=$(stat -c %s "$work/typescript")
    tmux send-keys -t $session Down
    settle
    after=$(stat -c %s "$work/typescript")
    echo "Line Down $n: $((after - before)) bytes"
done
tmux send-keys -t $session F10
