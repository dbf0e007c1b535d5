#!/bin/bash
# The manual as help databases, as a C programmer meets them: lv --over
# 'vi x.c' on lv's own data folder (a fresh XDG_DATA_HOME) with a manual of
# test pages (MANPATH) builds MAN1.NG to MAN7.NG with lvman before it starts;
# in the viewer Select File lists them beside the guide; with MAN2.NG current
# and Auto-Lookup on (F6), Shift+F1 with vi's cursor on printf opens with the
# light bar on printf's list line, Enter shows printf's page and its Related
# Topics. A second start finds them up to date; a changed manual is built
# again; --no-manual leaves them alone; Ctrl+C during a build starts lv at once.
#   manual_tmux_test.sh LV WORK
# The steps build on each other: the first failure ends the test, with the pane.
set -u
lv=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") work=$2
command -v tmux >/dev/null || { echo "SKIP: no tmux"; exit 77; }
dash=$(command -v dash) || { echo "SKIP: no dash"; exit 77; }
command -v vi >/dev/null || { echo "SKIP: no vi"; exit 77; }
[ -x "$(dirname "$lv")/lvman" ] || { echo "FAIL: no lvman beside $lv"; exit 1; }
rm -rf "$work" && mkdir -p "$work/home" "$work/xdg"
. "$(dirname "$0")/../tools/manpages.sh"
make_manual "$work/man"
rm -f "$work/man/man3/hang.3"  # lv's lvman would wait its 20 s for it
export LC_ALL=C.UTF-8 HOME=$work/home XDG_DATA_HOME=$work/xdg MANPATH=$work/man
data=$XDG_DATA_HOME/lorvane
cat >"$work/x.c" <<'EOF'
#include <stdio.h>

int main(void)
{
    printf("hello, world\n");
    return 0;
}
EOF

name=lvman
. "$(dirname "$0")/tmux_pane.sh"
trap tmux_end EXIT
lacks() { ! capture | grep -qF -- "$1"; }
# a list line drawn in a colour of its own: the light bar
barred() { capture -e | grep -q $'║\e\\[[0-9;]*m '"$1"; }
cursor_at() { [ "$(tm display -p -t $pane '#{cursor_x},#{cursor_y}')" = "$1" ]; }
exists() { [ -s "$1" ]; }

# the first start: lvman builds the databases, then lv starts over vi
printf -v run 'cd %q && env SHELL=%q %q --over %q; echo lv-status=$? >%q; exec sleep 600' \
    "$work" "$dash" "$lv" "vi x.c" "$work/main.status"
tm new-session -d -s main -x 100 -y 30 "$run"
check "the Welcome screen, after the build" poll shows "Press the space bar to continue"
for db in MAN1 MAN2 MAN4 MAN7; do
    check "the first start built $db.NG in the data folder" exists "$data/$db.NG"
done
check "beside the shipped guide" exists "$data/TARVELL.NG"
tm send-keys -t $pane Space
check "vi shows x.c" poll shows 'printf("hello, world\n");'
tm send-keys -t $pane 5G
check "vi's cursor on printf" poll cursor_at 4,4

# Select File lists the manual's databases; MAN2.NG becomes the current one
tm send-keys -t $pane S-F1
check "Shift+F1 pops the viewer up" poll shows "Lorvane User's Guide"
tm send-keys -t $pane F2
check "Select File lists the manual's databases" poll shows "Manual 2, 3: system calls, functions"
for title in "Manual 1, 6, 8: commands" "Manual 4, 5: devices, files, formats" \
    "Manual 7: overviews, conventions" "Lorvane User's Guide"; do
    check "and $title" shows "$title"
done
# (the simulated DOS finds the files in name order: MAN1, MAN2, ...)
tm send-keys -t $pane Down Enter
check "MAN2.NG opens on its first list" poll shows "fprintf(3)"
check "with its title" shows "Manual 2, 3: system calls, functions"
tm send-keys -t $pane F6
check "F6 turns Auto-Lookup on" poll shows "√:Auto-Lookup"
tm send-keys -t $pane F10
check "F10 gives vi its screen back" poll lacks "Auto-Lookup"
check "with the cursor where vi had it" poll cursor_at 4,4

# Auto-Lookup: the word under vi's cursor, its own list line under the bar
tm send-keys -t $pane S-F1
check "Shift+F1 looks printf up: the bar on its list line" poll barred "printf(3)  "
check "the list beside it" shows "puts(3)"
tm send-keys -t $pane Enter
check "Enter shows printf's page" poll shows "formatted output conversion"
check "its synopsis" shows "#include <stdio.h>"
check "and the label of its Related Topics" shows "Related Topics:"
tm send-keys -t $pane Enter
check "Enter opens them: its SEE ALSO pages in MAN2.NG" poll shows "write(2)  write to a file descriptor"
check "puts(3) among them" shows "puts(3)  output of strings"
check "not ls(1), which is in MAN1.NG" lacks "ls(1)  list"
tm send-keys -t $pane Down Enter
check "write(2)'s page" poll shows "bytes."
tm send-keys -t $pane F10
check "the viewer closes" poll lacks "Related Topics"
tm send-keys -t $pane ':q!' Enter
check "vi ends, and lv with it" poll exists "$work/main.status"
check "lv's status is 0 ($(cat "$work/main.status"))" grep -qx lv-status=0 "$work/main.status"
check "the terminal shows what lvman said before lv started" shows "lvman: building help databases of the manual"

# later starts: up to date at once; a changed manual is built again; not
# with --no-manual
stamp() { stat -c %.9Y "$data"/MAN[1247].NG | tr '\n' ' '; }
before=$(stamp)
"$lv" -- -H >/dev/null 2>"$work/err"
check "a second start leaves the databases as they are" [ "$(stamp)" = "$before" ]
check "and says nothing" [ ! -s "$work/err" ]
printf '.TH NEW 3\n.SH NAME\nnewpage \\- a page installed later\n' >"$work/man/man3/newpage.3"
"$lv" --no-manual -- -H >/dev/null 2>&1
check "--no-manual leaves them alone" [ "$(stamp)" = "$before" ]
"$lv" -- -H >/dev/null 2>&1
check "the next start builds MAN2.NG again, with the new page" \
    eval '"$(dirname "$lv")/lvdump" "$data/MAN2.NG" | grep -q "\" newpage(3) "'
check "and only MAN2.NG" [ "$(stat -c %.9Y "$data/MAN1.NG")" = "${before%% *}" ]
"$lv" --dir "$work/other" -- -H >/dev/null 2>&1
check "with --dir, no manual is built there" [ ! -e "$work/other/MAN2.NG" ]
# a build that man hangs in: the progress bar counts the pages done; Ctrl+C
# stops the build and lv starts without waiting for lvman's time-out
printf '.TH HANG 3\n.SH NAME\nhang \\- never ends\n.nr i 0\n.while 1 \\{\\\n.nr i +1\n.\\}\n' >"$work/man/man3/hang.3"
export XDG_DATA_HOME=$work/xdg2
pane=hang
printf -v run 'cd %q && env SHELL=%q %q --over %q; echo lv-status=$? >%q; exec sleep 600' \
    "$work" "$dash" "$lv" "echo over-runs; exec cat" "$work/hang.status"
tm new-session -d -s hang -x 100 -y 30 "$run"
check "the first start's progress bar" poll shows "lvman: the manual ["
check "with the pages done" eval 'capture | grep -q "\] [0-9]*/[0-9]* pages"'
tm send-keys -t $pane C-c
check "Ctrl+C: lv starts at once" poll shows "Press the space bar to continue"
check "without the database man hung in" [ ! -e "$XDG_DATA_HOME/lorvane/MAN2.NG" ]
tm send-keys -t $pane Space
check "the program runs under lv" poll shows over-runs
tm send-keys -t $pane C-] q
check "lv quits" poll exists "$work/hang.status"
rm -rf "$work"
exit 0
