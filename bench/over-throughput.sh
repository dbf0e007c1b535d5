#!/bin/bash
# What lv --over costs a terminal program, against its peers in the same run:
# the time a flood of output takes in an 80x25 tmux pane, bare, under a nested
# tmux, under GNU screen (when installed) and under lv --over; then the time
# from a key to its echo, bare and under lv --over (over-keylatency.py).
#   bench/over-throughput.sh [HOST_BUILD_DIR] [ROUNDS]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/host}" && pwd)
rounds=${2:-3}
work=$(mktemp -d /tmp/lvbench.XXXXXX)
tm() { tmux -L "lvbench$$" -f /dev/null "$@"; }
socket=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/lvbench$$
# (set -e holds in the trap too: a server already gone must not end it early)
trap 'tm kill-server 2>/dev/null || :; tmux -L "lvinner$$" kill-server 2>/dev/null || :
      rm -f "$socket" "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/lvinner$$"; rm -rf "$work"' EXIT
mkdir -p "$work/dir" "$work/screen"
chmod 700 "$work/screen"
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
# (A terminal's answer to a query of a program that has ended already, such as
# the nested tmux's, is read away before the times are written.)
timed() {  # NAME COMMAND [KEYS...]: prints the seconds COMMAND took in the pane's shell
    local out=$work/time.$1 command=$2
    shift 2
    tm send-keys -t bench "t0=\$EPOCHREALTIME; $command; t1=\$EPOCHREALTIME; read -rs -t 0.3 -d '' _; echo \"\$t0 \$t1\" >$out" Enter "$@"
    until [ -s "$out" ]; do sleep 0.05; done
    awk '{ printf "%.4f\n", $2 - $1 }' "$out"
}
best() { grep . | sort -n | head -1; }
minus() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a - b }'; }

# The runners: each runs a command in the pane as its terminal; the second
# field is what is typed after it (lv's Welcome screen waits for a key, and a
# Space typed ahead is read once it waits).
inner="tmux -L lvinner$$ -f /dev/null new-session"
runners=("bare||" "tmux|$inner|" "lv --over|$lv --dir $work/dir --over|Space")
if command -v screen >/dev/null; then
    runners+=("GNU screen|env SCREENDIR=$work/screen screen -q -c /dev/null sh -c|")
else
    echo "(GNU screen is not installed: not measured)"
fi
workloads=("cat of $bytes bytes|cat $work/text" "seq 1 3000000|seq 1 3000000")

declare -A figure
for w in "${workloads[@]}"; do
    name=${w%%|*} command=${w#*|}
    for run in "${runners[@]}"; do
        label=${run%%|*} rest=${run#*|}
        prefix=${rest%%|*} keys=${rest#*|}
        times= starts=
        for ((r = 0; r < rounds; r++)); do
            if [ -z "$prefix" ]; then
                times+="$(timed "x$r" "$command")"$'\n'
                starts+=$'0\n'
            else
                # the runner's start-up and exit alone, less from its time
                starts+="$(timed "s$r" "$prefix true" $keys)"$'\n'
                times+="$(timed "x$r" "$prefix '$command'" $keys)"$'\n'
            fi
            rm -f "$work"/time.*
        done
        t=$(best <<<"$times") s=$(best <<<"$starts")
        figure["$name|$label"]=$(minus "$t" "$s")
        figure["$name|$label|start"]=$s
    done
done
tm kill-server

echo "a flood of output into an 80x25 tmux pane, best of $rounds rounds (less each runner's start-up and exit)"
for w in "${workloads[@]}"; do
    name=${w%%|*}
    echo "  $name"
    base=${figure["$name|bare"]}
    for run in "${runners[@]}"; do
        label=${run%%|*}
        t=${figure["$name|$label"]}
        printf '    %-12s %8.3f s  %5.2f times bare  (start-up %.3f s)\n' "$label" "$t" \
            "$(awk -v a="$t" -v b="$base" 'BEGIN { print a / b }')" "${figure["$name|$label|start"]}"
    done
done

SHELL=/bin/sh python3 "$here/over-keylatency.py" "$lv" "$work/dir" 300
