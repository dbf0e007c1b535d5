# Sourced by the tmux tests: a tmux server of the test's own (nothing else's
# sessions are seen or touched) and the checks on its pane. Set work (the test's
# folder) and name (its server's) first; the caller's EXIT trap ends the server
# with tmux_end.
#   tm ARG...           tmux on that server
#   capture [ARG...]    the pane's text (capture -e: with its looks)
#   fail WHAT           prints WHAT and the pane, exits 1
#   check WHAT CMD...   fails with WHAT unless CMD holds
#   poll CMD...         CMD again every 0.1 s until it holds, up to 15 s
#   shows TEXT          TEXT is on the pane
tm() { tmux -L "$name$$" -f "$work/tmux.conf" "$@"; }
echo 'set -g default-terminal tmux-256color' >"$work/tmux.conf"
socket=${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$name$$
tmux_end() { tm kill-server 2>/dev/null || :; rm -f "$socket"; }

pane=main
capture() { tm capture-pane -p -t $pane "$@"; }
fail() {
    echo "FAIL: $1"
    echo "--- pane $pane:"
    capture
    echo "---"
    exit 1
}
check() {  # WHAT COMMAND...
    local what=$1
    shift
    "$@" || fail "$what"
}
# Readiness, not speed: the command again every 0.1 s until it holds, up to 15 s.
poll() {
    local i
    for ((i = 0; i < 150; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
shows() { capture | grep -qF -- "$1"; }
