#!/bin/bash
# Runs STUBTEST.EXE in DOSBox; passes when it wrote "STUBTEST OK".
here=$(dirname "$0")
build=$1
dir=$(mktemp -d /tmp/lvstub.XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$build/STUBTEST.EXE" "$dir/" || exit 1
"$here/dosbox-run.sh" -t 30 "$dir" 'STUBTEST' || echo "dosbox ended with $?"
if [ ! -f "$dir/STUBTEST.TXT" ]; then
    echo "STUBTEST.TXT not written"; tail -5 "$dir/dosbox.log"; exit 1
fi
cat "$dir/STUBTEST.TXT"
grep -q '^STUBTEST OK' "$dir/STUBTEST.TXT"
