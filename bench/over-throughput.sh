#!/bin/bash
# What lv --over costs a terminal program: the output throughput of `cat` of a
# 10 MB text file in a tmux pane, bare and under lv --over, and the time from a
# key to its echo on the screen, bare and under lv --over (over-keylatency.py).
#   bench/over-throughput.sh [HOST_BUILD_DIR] [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/host}" && pwd)
rounds=${2:-5}
work=$(mktemp -d /tmp/lvbench.XXXXXX)
tm() { tmux -L "lvbench$$" -f /dev/null "$@"; }
socket=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/lvbench$$
trap 'tm kill-server 2>/dev/null; rm -f "$socket"; rm -rf "$work"' EXIT
mkdir -p "$work/dir"
cp "$build/TARVELL.NG" "$work/dir/"
lv=$build/lv

# 10 MB of lines 1-79 characters long, words of printable ASCII
python3 - "$work/text" <<'EOF'
import random, string, sys
rng = random.Random(7)
alphabet = string.ascii_letters + string.digits + string.punctuation
out, size = [], 0
while size < 10_000_000:
    width, words = rng.randint(1, 79), []
    while sum(map(len, words)) + len(words) < width:
        words.append("".join(rng.choice(alphabet) for _ in range(rng.randint(1, 12))))
    line = " ".join(words)[:width] + "\n"
    out.append(line)
    size += len(line)
open(sys.argv[1], "w").write("".join(out))
EOF
bytes=$(stat -c %s "$work/text")

# one pane of the PC screen's size, a shell that takes the times itself
tm new-session -d -s bench -x 80 -y 25 "env SHELL=/bin/bash PS1='$ ' bash --norc --noprofile"
timed() {  # NAME COMMAND [KEYS...]: prints the seconds COMMAND took in the pane's shell
    local out=$work/time.$1 command=$2
    shift 2
    tm send-keys -t bench "t0=\$EPOCHREALTIME; $command; t1=\$EPOCHREALTIME; echo \"\$t0 \$t1\" >$out" Enter "$@"
    until [ -s "$out" ]; do sleep 0.05; done
    awk '{ printf "%.4f\n", $2 - $1 }' "$out"
}
best() { grep . | sort -n | head -1; }
rate() { awk -v b="$bytes" -v t="$1" 'BEGIN { printf "%.1f", b / 1e6 / t }'; }

over="$lv --dir $work/dir --over"
bare= start= piped= inner=
for ((r = 0; r < rounds; r++)); do
    bare+="$(timed bare.$r "cat $work/text")"$'\n'
    # the Welcome screen waits for a key: a Space typed ahead after Enter
    start+="$(timed start.$r "$over true" Space)"$'\n'
    piped+="$(timed piped.$r "$over 'cat $work/text'" Space)"$'\n'
    # cat's own time, from inside: until its last byte is in lv's pseudo-terminal
    timed inner.$r "$over 't0=\$EPOCHREALTIME; cat $work/text; t1=\$EPOCHREALTIME; echo \"\$t0 \$t1\" >$work/inner.$r'" Space >/dev/null
    inner+="$(awk '{ printf "%.4f\n", $2 - $1 }' "$work/inner.$r")"$'\n'
done
bare=$(best <<<"$bare") start=$(best <<<"$start") piped=$(best <<<"$piped") inner=$(best <<<"$inner")
net=$(awk -v a="$piped" -v b="$start" 'BEGIN { printf "%.4f", a - b }')
echo "cat of $bytes bytes into an 80x25 tmux pane, best of $rounds rounds"
printf '  bare:                  %8.3f s  %7s MB/s\n' "$bare" "$(rate "$bare")"
printf '  lv --over true:        %8.3f s  (start-up and exit)\n' "$start"
printf '  lv --over "cat FILE":  %8.3f s  %7s MB/s less the start-up (%.3f s)\n' \
    "$piped" "$(rate "$net")" "$net"
printf '  cat inside lv --over:  %8.3f s  %7s MB/s\n' "$inner" "$(rate "$inner")"
awk -v a="$bare" -v b="$net" 'BEGIN { printf "  lv --over / bare:      %8.2f times the time\n", b / a }'
tm kill-server

SHELL=/bin/sh python3 "$here/over-keylatency.py" "$lv" "$work/dir" 300
