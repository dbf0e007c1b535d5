#!/bin/bash
# The host build installed into a scratch prefix: exactly the files of the
# layout; the installed lv seeds a fresh data folder from its prefix (and keeps
# a user's own copy), opens the shipped guide and shows -H; lvc and lvdump
# round trips from there; man -l and groff of every page without a warning.
#   install_test.sh CMAKE BUILD_DIR SOURCE_DIR WORK
set -u
. "$(dirname "$0")/common.sh"
cmake=$1 build=$2 src=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
prefix=$work/prefix

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { echo "FAIL: cmake --install"; cat "$work/install.log"; exit 1; }
(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files"
expected_files "$build" "$src" >"$work/expected"
check "the prefix holds the files of the layout (< missing, > extra)" \
    'diff "$work/expected" "$work/files"' || diff "$work/expected" "$work/files"
check "the programs are executable" '[ -x "$prefix/bin/lv" ] && [ -x "$prefix/bin/lvc" ] && [ -x "$prefix/bin/lvdump" ]'
check "the installed guide is the build's" 'cmp -s "$prefix/share/lorvane/TARVELL.NG" "$build/TARVELL.NG"'

run_installed "$prefix" "$work"

# XDG_DATA_HOME names the data folder; a database the user changed there stays
xdg=$work/xdg
mkdir -p "$xdg/lorvane"
cp "$work/tools/TOUR.NG" "$xdg/lorvane/TARVELL.NG"
(cd "$work" && HOME="$work/home" XDG_DATA_HOME="$xdg" "$prefix/bin/lv" -- -H >/dev/null 2>&1)
check "with XDG_DATA_HOME the data folder is there" '[ -f "$xdg/lorvane/LV.CLP" ]'
check "a user's own TARVELL.NG is not overwritten" 'cmp -s "$xdg/lorvane/TARVELL.NG" "$work/tools/TOUR.NG"'

check "the completion defines itself for lv" \
    '[ "$(bash --norc --noprofile -c ". \"$prefix/share/bash-completion/completions/lv\"; complete -p lv")" = "complete -F _lv lv" ]'

check_man_pages "$prefix/share/man/man1" "$work"

[ $fail -eq 0 ] && echo "install: layout, installed lv, lvc and lvdump, man pages OK"
exit $fail
