#!/bin/bash
# lv --over end to end, driven as a user drives it: a shell in a tmux pane, the
# viewer popped up over it and closed again, Mark & Paste onto the shell's command
# line, into cat and into bash (bracketed), the shell's exit status as lv's,
# Ctrl+] q quitting a running program (one that ignores SIGHUP too), vim's Esc :q!
# typed at once, the program's default colours and underline, and the writer's
# erasing and repeating against plain writing.
#   over_tmux_test.sh LV WORK
# The steps build on each other: the first failure ends the test, with the pane.
set -u
lv=$1 work=$2
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
dash=$(command -v dash) || { echo "SKIP: no dash"; exit 77; }
rm -rf "$work" && mkdir -p "$work/dir"
# a sanitizer build: lv's reports go to files LV_SANITIZER_LOG.PID
[ -n "${LV_SANITIZER_LOG:-}" ] && mkdir -p "$(dirname "$LV_SANITIZER_LOG")" && rm -f "$LV_SANITIZER_LOG".*
cp "$(dirname "$lv")/TARVELL.NG" "$work/dir/"
export LC_ALL=C.UTF-8

name=lvover
. "$(dirname "$0")/tmux_pane.sh"
# (the hang-up case's session leader outlives its terminal by design: it ends here too)
trap 'tmux_end; [ -s "$work/leader.pid" ] && kill "$(cat "$work/leader.pid")" 2>/dev/null' EXIT
lacks() { ! capture | grep -q -- "$1"; }
# the pane's last lines, trailing blank lines left out, are these
last_lines() { [ "$(capture | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' | tail -n $#)" = "$(printf '%s\n' "$@")" ]; }
# list lines drawn in a colour of their own (the bar, a marked block)
marked() {
    local line
    for line; do capture -e | grep -q $'║\e\\[[0-9;]*m '"$line" || return 1; done
}
same() { [ "$(capture -e)" = "$1" ]; }
bar_line() { capture | grep -q "$1/8 *╝"; }  # the status line's count
cursor() { tm display -p -t $pane '#{cursor_x},#{cursor_y}'; }
cursor_at() { [ "$(cursor)" = "$1" ]; }
exists() { [ -s "$1" ]; }
gone() { ! kill -0 "$1" 2>/dev/null; }

start() {  # NAME COMMAND: lv --over COMMAND in a new pane, past the Welcome screen
    pane=$1
    local run
    printf -v run 'env SHELL=%q PS1=%q %q --over %q --dir %q; s=$?; echo lv-status=$s;' \
        "$dash" 'lv$ ' "$lv" "$2" "$work/dir"
    printf -v run '%s echo lv-status=$s >%q; exec sleep 600' "$run" "$work/$1.status"
    tm new-session -d -s "$1" -x 100 -y 30 "$run"
    check "the Welcome screen" poll shows "Press the space bar to continue"
    tm send-keys -t $pane Space
    check "the Welcome screen closes" poll lacks "Welcome to Lorvane"
}
title="Lorvane User's Guide"

start main "$dash"
check "the shell's prompt" poll last_lines 'lv$'
tm send-keys -t $pane 'echo before-popup' Enter
check "a command's output" poll last_lines 'lv$ echo before-popup' before-popup 'lv$'
tm send-keys -t $pane 'echo pasted:'
check "the typed command line" poll last_lines 'lv$ echo pasted:'
check "the cursor after it" poll cursor_at 16,2
shell_screen=$(capture -e)
shell_cursor=$(cursor)

# the viewer over the shell, browsed
tm send-keys -t $pane S-F1
check "Shift+F1 pops the viewer up" poll shows "$title"
check "the viewer covers the shell" poll lacks 'before-popup\|lv\$'
check "the viewer opens on the guide's first list" poll shows "║ What Lorvane is"
check "the bar on the first line" bar_line 1
tm send-keys -t $pane Down
check "Down moves to the second line" poll bar_line 2
tm send-keys -t $pane Enter
check "Enter opens the entry" poll shows "Copy LV.EXE and the help databases"
check "the entry's title line" shows "► Starting Lorvane"
tm send-keys -t $pane Escape
check "Escape goes back to the list" poll lacks "Copy LV.EXE"
check "the list again, on the line it left" poll bar_line 2
check "the frame around it" shows "$title"

# F10 gives the shell its screen back as it was
tm send-keys -t $pane F10
if ! poll same "$shell_screen"; then
    diff <(echo "$shell_screen") <(capture -e)
    fail "F10 brings the shell's screen back unchanged"
fi
check "the cursor is back where the shell had it ($shell_cursor)" poll cursor_at "$shell_cursor"

# Mark & Paste: two list lines onto the command line, as one line, not run
tm send-keys -t $pane S-F1
check "Shift+F1 again" poll shows "$title"
tm send-keys -t $pane Home
check "Home moves to the first line" poll bar_line 1
# one marked line looks like the bar: F7 shows once Down stretches the block
tm send-keys -t $pane F7 Down
check "F7 and Down mark two lines" poll marked "What Lorvane is" "Starting Lorvane"
check "and no more" eval '! marked "The hot key"'
tm send-keys -t $pane Enter
paste='lv$ echo pasted: What Lorvane is  Starting Lorvane'
check "Enter pastes both lines onto the command line" poll last_lines 'lv$ echo before-popup' before-popup "$paste"
check "the viewer is gone" lacks "$title"
row=$(($(capture | grep -nxF "$paste" | cut -d: -f1) - 1))
# every pasted line ends with a line end: at the prompt a blank, not Enter
check "the cursor is after the pasted line's closing blank ($((${#paste} + 1)),$row)" \
    poll cursor_at "$((${#paste} + 1)),$row"
tm send-keys -t $pane Enter
check "the pasted command runs at Enter, once" \
    poll last_lines before-popup "$paste" "pasted: What Lorvane is Starting Lorvane" 'lv$'

# the shell's exit status is lv's, and the terminal is the pane's own again
tm send-keys -t $pane 'exit 7' Enter
check "lv ends" poll exists "$work/main.status"
check "lv ends with the shell's status 7 (got $(cat "$work/main.status"))" \
    grep -qx lv-status=7 "$work/main.status"
check "the pane shows the status line" poll last_lines "lv: $dash ended with status 7" lv-status=7
check "a failed program's last screen stays, without the viewer's" lacks "[║═]"
check "the last screen is the shell's" shows 'lv$ exit 7'
modes=$(tm display -p -t $pane "#{alternate_on} #{cursor_flag} #{mouse_any_flag}")
check "the terminal is restored (alternate screen, cursor shown, mouse reports: $modes)" \
    [ "$modes" = "0 1 0" ]

# Ctrl+] q quits lv while a program runs; the program is hung up
start quit "echo \$\$ >$work/quit.pid; echo cat-runs; exec cat"
check "the program runs" poll shows cat-runs
tm send-keys -t $pane C-] q
check "Ctrl+] q ends lv" poll exists "$work/quit.status"
check "lv quits with status 130 (got $(cat "$work/quit.status"))" \
    grep -qx lv-status=130 "$work/quit.status"
check "the program has ended" poll eval '! kill -0 "$(cat "$work/quit.pid")" 2>/dev/null'

# a program that ignores the hang-up (a job in a group of its own) ends too
start quithup "set -m; sh -c 'trap \"\" HUP; echo \$\$ >$work/quithup.pid; echo sleeper-runs; exec sleep 600'"
check "the program runs (quithup)" poll shows sleeper-runs
tm send-keys -t $pane C-] q
check "Ctrl+] q ends lv (quithup)" poll exists "$work/quithup.status"
check "the program that ignores SIGHUP has ended" poll gone "$(cat "$work/quithup.pid")"

# Set Hot-Key and Save Options under --over: the next lv takes the hot key from
# the options file saved into --dir
start hotkey "$dash"
check "the shell's prompt (hotkey)" poll last_lines 'lv$'
tm send-keys -t $pane S-F1
check "the viewer (hotkey)" poll shows "$title"
tm send-keys -t $pane F1 Up Up Up Enter
check "the Set Hot-Key dialog" poll shows "Select New Hot Key"
tm send-keys -t $pane M-h
check "Alt+H is the new hot key" poll shows "New Hot Key:  Lt-Alt-H"
tm send-keys -t $pane Enter
check "accepted" poll lacks "Select New Hot Key"
tm send-keys -t $pane Down Down Enter  # Set Hot-Key, Uninstall, Save Options
check "Save Options writes the options file" poll exists "$work/dir/LV.RCM"
tm send-keys -t $pane F10  # saving closed the Options window
check "the viewer closes (hotkey)" poll last_lines 'lv$'
tm send-keys -t $pane 'exit' Enter
check "lv ends (hotkey)" poll exists "$work/hotkey.status"
# the saved settings become the ones at start, as the guide says: COPY LV.RCM LV.CLP
cp "$work/dir/LV.RCM" "$work/dir/LV.CLP"
start hotkey2 "$dash"
check "the shell's prompt (hotkey2)" poll last_lines 'lv$'
tm send-keys -t $pane M-h
check "the saved hot key pops the viewer up" poll shows "$title"
tm send-keys -t $pane F10
check "the viewer closes (hotkey2)" poll last_lines 'lv$'
tm send-keys -t $pane S-F1
check "Shift+F1 is an ordinary key now" poll shows '[1;2P'
check "and no viewer" lacks "$title"
tm send-keys -t $pane C-] q
check "lv quits (hotkey2)" poll exists "$work/hotkey2.status"
rm -f "$work/dir/LV.RCM" "$work/dir/LV.CLP"

# Esc and a shifted key typed at once, as Alt with it: vim's Esc :q! quits
editor=$(command -v vim || command -v vim.tiny) || editor=
if [ -z "$editor" ]; then
    [ -n "${CI:-}" ] && fail "no vim or vim.tiny for the Esc :q! case"
    echo "SKIP: no vim or vim.tiny: the Esc :q! case"
else
    start vim "$editor -u NONE -i NONE -N $work/vim.txt"
    check "vim runs" poll shows "vim.txt"
    tm send-keys -t $pane ihello Escape ':q!' Enter
    check "Esc :q! typed at once quits vim" poll exists "$work/vim.status"
    check "with status 0 (got $(cat "$work/vim.status"))" grep -qx lv-status=0 "$work/vim.status"
    check "and wrote nothing" [ ! -e "$work/vim.txt" ]
fi

# the program's default colours stay the terminal's (a light theme stays
# light), and its underline reaches the terminal
start looks "printf 'default-text \\033[4munderlined\\033[0m plain\\n'; exec cat"
check "the program's text" poll shows "default-text underlined plain"
line=$(capture -e | grep -F default-text)
check "no colour set for the default-coloured text: $(printf %q "$line")" \
    [ "${line%%default-text*}" = "" ]
check "the underline reaches the terminal: $(printf %q "$line")" \
    eval '[[ "$line" == *$'"'"'\e[4munderlined'"'"'* ]]'
check "and no colour after it: $(printf %q "$line")" eval '! [[ "$line" == *$'"'"'\e['"'"'[0-9]*[34][0-7]m* ]]'
tm send-keys -t $pane C-] q
check "lv quits (looks)" poll exists "$work/looks.status"

# Mark & Paste into cat >FILE: exactly the marked lines, each ended as Enter
# ends it, so that one Ctrl+D ends cat
start catpaste "cat >$work/pasted.txt"
tm send-keys -t $pane S-F1
check "the viewer over cat" poll shows "$title"
tm send-keys -t $pane Home Down Enter
check "the entry (catpaste)" poll shows "Copy LV.EXE and the help databases"
tm send-keys -t $pane F7 Down Down
check "three lines marked" poll marked "Starting Lorvane"
tm send-keys -t $pane Enter
check "the viewer closes (catpaste)" poll lacks "$title"
check "the third line reaches the file" poll grep -q "Copy LV.EXE" "$work/pasted.txt"
tm send-keys -t $pane C-d
check "one Ctrl+D ends cat" poll exists "$work/catpaste.status"
check "with status 0 (got $(cat "$work/catpaste.status"))" grep -qx lv-status=0 "$work/catpaste.status"
# (the guide's lines begin with a blank, as the entry shows them)
printf '%s\n' " Starting Lorvane" "" \
    " Copy LV.EXE and the help databases (TARVELL.NG and any other .NG files)" >"$work/marked.txt"
if ! cmp -s "$work/marked.txt" "$work/pasted.txt"; then
    od -c "$work/pasted.txt" | head
    fail "the file holds exactly the marked lines"
fi

# Mark & Paste into bash, which asked for bracketed paste: one paste, which
# readline shows as one highlighted region and does not run
start bashpaste "exec bash --norc --noprofile"
check "bash's prompt" poll last_lines 'lv$'
tm send-keys -t $pane 'echo pasted:'
check "the typed command line (bash)" poll last_lines 'lv$ echo pasted:'
tm send-keys -t $pane S-F1
check "the viewer over bash" poll shows "$title"
tm send-keys -t $pane Home F7 Down
check "two lines marked (bash)" poll marked "What Lorvane is" "Starting Lorvane"
tm send-keys -t $pane Enter
check "the viewer closes (bash)" poll lacks "$title"
check "the whole paste is one region: one bracketed paste" \
    poll eval 'capture -e | grep -qF $'"'"'\e[7m What Lorvane is  Starting Lorvane '"'"
tm send-keys -t $pane Enter
check "it runs at Enter, once" poll last_lines "pasted: What Lorvane is Starting Lorvane" 'lv$'
tm send-keys -t $pane 'exit' Enter
check "lv ends (bashpaste)" poll exists "$work/bashpaste.status"

# a command that cannot run: its error stays in view with lv's word on it
start missing "no-such-command-here"
check "lv ends with the shell's 127" poll exists "$work/missing.status"
check "status 127 (got $(cat "$work/missing.status"))" grep -qx lv-status=127 "$work/missing.status"
check "the shell's error stays in view" poll shows "no-such-command-here: not found"
check "lv says how it ended" shows "lv: no-such-command-here ended with status 127"

# characters no PC key types reach the program unchanged; Alt and Shift with
# keys as an xterm sends them
start utf "od -c; exec cat"
tm send-keys -t $pane 'aé€' M-A S-Up Enter C-d
check "od shows the UTF-8 bytes typed" poll shows "a 303 251 342 202 254 033   A 033   [   1   ;   2   A  \\n"

# the parent's pid from /proc (the field after the name in parentheses and the state)
parent_of() { sed -E 's/.*\) . ([0-9]+) .*/\1/' "/proc/$1/stat"; }
# SIGTERM to lv: it ends, the terminal is restored, the program is hung up
start term "echo \$\$ >$work/term.pid; echo cat-runs; exec cat"
check "the program runs" poll shows cat-runs
program=$(cat "$work/term.pid")
lvpid=$(parent_of "$program")
kill -TERM "$lvpid"
check "SIGTERM ends lv" poll exists "$work/term.status"
check "with the signal's status (got $(cat "$work/term.status"))" grep -qx lv-status=143 "$work/term.status"
modes=$(tm display -p -t $pane "#{alternate_on} #{cursor_flag} #{mouse_any_flag}")
check "the terminal is restored after SIGTERM ($modes)" [ "$modes" = "0 1 0" ]
check "the program has ended after SIGTERM" poll gone "$program"

# a terminal that goes away while no SIGHUP reaches lv (its session leader
# ignores it): lv notices, ends and hangs the program up
pane=hup
printf -v run "trap '' HUP; echo \$\$ >%q; env SHELL=%q %q --over %q --dir %q; exec sleep 600" \
    "$work/leader.pid" "$dash" "$lv" "echo \$\$ >$work/hup.pid; echo cat-runs; exec cat" "$work/dir"
tm new-session -d -s hup -x 100 -y 30 "$run"
check "the Welcome screen (hup)" poll shows "Press the space bar to continue"
tm send-keys -t $pane Space
check "the program runs (hup)" poll shows cat-runs
program=$(cat "$work/hup.pid")
lvpid=$(parent_of "$program")
tm kill-session -t hup
check "lv ends when its terminal is gone" poll gone "$lvpid"
check "and the program with it" poll gone "$program"
# the writer's erasing and repeating (a terminal description with ech, el, rep
# and bce) leave the same text in tmux as plain writing does (the colours of
# erased blanks are the unit test's)
for t in xterm-256color tmux-256color; do
    tm new-session -d -s "view-$t" -x 100 -y 30 "env TERM=$t $(printf %q "$lv") --dir $(printf %q "$work/dir"); exec sleep 600"
    pane=view-$t
    check "the Welcome screen ($t)" poll shows "Press the space bar to continue"
    tm send-keys -t $pane Space
    check "the viewer ($t)" poll shows "║ What Lorvane is"
    tm send-keys -t $pane Down F1
    check "the Options / Help window ($t)" poll shows "File Credits"
    tm send-keys -t $pane Down
    sleep 0.3
    tm send-keys -t $pane Escape  # alone: Esc with a key after it is Alt with that key
    check "it closes ($t)" poll lacks "File Credits"
    tm send-keys -t $pane Enter
    check "an entry ($t)" poll shows "Copy LV.EXE"
    sleep 0.5
    capture >"$work/view-$t.txt"
done
if ! cmp -s "$work/view-xterm-256color.txt" "$work/view-tmux-256color.txt"; then
    diff "$work/view-tmux-256color.txt" "$work/view-xterm-256color.txt" | head -20
    fail "the screens with and without erasing and repeating differ"
fi
if [ -n "${LV_SANITIZER_LOG:-}" ] && grep -l "ERROR: \|runtime error" "$LV_SANITIZER_LOG".* 2>/dev/null; then
    cat "$LV_SANITIZER_LOG".*
    fail "a sanitizer reported an error"
fi
exit 0
