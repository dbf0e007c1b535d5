#!/bin/bash
# The man pages and the bash completion against the programs' own help: every
# option a program's --help lists is in its page's OPTIONS and the other way
# round; the engine's options on its usage screen (lv -- -H) are the page's
# ENGINE OPTIONS; the completion offers lv's host options and the engine's,
# and lv takes every value it offers.
#   manpages_test.sh LV LVC LVDUMP MAN_DIR COMPLETION WORK [LVMAN]
set -u
. "$(dirname "$0")/common.sh"
lv=$1 lvc=$2 lvdump=$3 man=$4 completion=$5 work=$6 lvman=${7:-}
tools="lv lvc lvdump"
[ -n "$lvman" ] && tools="$tools lvman"
rm -rf "$work" && mkdir -p "$work/dir"

# Option names from --help: lines "  -x, --long ARG   text".
help_options() {
    grep -E '^  -' | sed -E 's/^  //; s/  .*//' | tr ',' '\n' | awk '{print $1}' | sort -u
}
# Option names of one section of a rendered man page: its tags, "       -x ...".
man_options() {
    awk -v s="$2" '/^[A-Z]/ { on = ($0 == s); next } on && /^       -/' "$1" |
        sed -E 's/^       //; s/  .*//' | tr ',' '\n' | awk '{print $1}' | sort -u
}
# An engine option as its letters: -Ffilename is -F, -Mnum -M, -B3 -B3.
engine_names() { grep -oE '^-[A-Z0-9]+' | sort -u; }

render() { MANWIDTH=200 man -l "$man/$1.1" 2>/dev/null >"$work/$1.txt"; }
same() {
    # same WHAT LEFT RIGHT: the two lists of option names are equal
    local left=$2 right=$3
    check "$1 (< only in the help, > only in the page)" 'diff "$left" "$right" >"$work/diff"' ||
        cat "$work/diff"
}

for tool in $tools; do
    render $tool
    "${!tool}" --help | help_options >"$work/$tool.help"
    man_options "$work/$tool.txt" OPTIONS >"$work/$tool.page"
    check "$tool --help lists options" '[ -s "$work/$tool.help" ]'
    same "$tool(1) OPTIONS are $tool --help's" "$work/$tool.help" "$work/$tool.page"
done

"$lv" --dir "$work/dir" -- -H | sed -nE 's/^ *║ +(-[A-Za-z0-9]+).*/\1/p' | engine_names >"$work/engine.help"
man_options "$work/lv.txt" "ENGINE OPTIONS" | engine_names >"$work/engine.page"
check "lv -- -H lists the engine's options" '[ "$(wc -l <"$work/engine.help")" -ge 10 ]'
same "lv(1) ENGINE OPTIONS are lv -- -H's" "$work/engine.help" "$work/engine.page"

# What the completion offers for the words typed so far (the last one is the
# word being completed), one a line.
complete_words() {
    bash --norc --noprofile -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _lv
        printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@" | sort
}
complete_words lv - | grep -vx -- -- >"$work/complete.host"
same "the completion offers lv --help's options" "$work/lv.help" "$work/complete.host"
complete_words lv --rows 50 -- - >"$work/complete.engine"
same "after -- the completion offers the engine's options" "$work/engine.help" "$work/complete.engine"
check "engine options complete whatever the case" '[ "$(complete_words lv -- -b)" = "$(printf -- "-B3\n-BW")" ]'
check "--dir completes folders" '[ "$(cd "$work" && complete_words lv --dir d)" = dir ]'
check "--over completes commands" 'complete_words lv --over bas | grep -qx bash'
for value in $(complete_words lv --rows ''); do
    check "lv takes --rows $value, which the completion offers" \
        '"$lv" --dir "$work/dir" --rows $value --play /dev/null --snap-dir "$work" -- -H >/dev/null 2>&1'
done
for value in $(complete_words lv --display ''); do
    check "lv takes --display $value, which the completion offers" \
        '"$lv" --dir "$work/dir" --display $value --play /dev/null --snap-dir "$work" -- -H >/dev/null 2>&1'
done
check "the completion offers the eight displays" '[ "$(complete_words lv --display "" | wc -l)" -eq 8 ]'
check "lv refuses a display the completion does not offer" \
    '! "$lv" --dir "$work/dir" --display vga2 --play /dev/null -- -H >/dev/null 2>&1'

[ $fail -eq 0 ] && echo "man pages and completion agree with the programs' help"
exit $fail
