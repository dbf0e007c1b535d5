#!/bin/bash
# Runs TASKTEST.EXE in DOSBox; passes when it wrote "TASKTEST OK".
here=$(dirname "$0")
build=$1
dir=$(mktemp -d /tmp/lvtask.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$build/TASKTEST.EXE" "$dir/" || exit 1
"$here/dosbox-run.sh" -t 30 "$dir" 'TASKTEST' || echo "dosbox ended with $?"
if [ ! -f "$dir/TASKTEST.TXT" ]; then
    echo "TASKTEST.TXT not written"; tail -5 "$dir/dosbox.log"; exit 1
fi
cat "$dir/TASKTEST.TXT"
grep -q '^TASKTEST OK' "$dir/TASKTEST.TXT"
