# Sourced by the install tests.
export LC_ALL=C
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; return 1; fi; }

# The files an install holds, relative to its prefix, one a line and sorted:
# lvman and the man pages follow what the build and docs/man/ have.
#   expected_files BUILD_DIR SOURCE_DIR
expected_files() {
    local build=$1 src=$2 page
    {
        printf '%s\n' bin/lv bin/lvc bin/lvdump share/lorvane/TARVELL.NG \
            share/doc/lorvane/README.md share/doc/lorvane/writing-help-databases.md \
            share/doc/lorvane/examples/tour.src share/bash-completion/completions/lv
        [ -e "$build/lvman" ] && echo bin/lvman
        for page in "$src"/docs/man/*.1; do echo "share/man/man1/$(basename "$page").gz"; done
    } | sort
}

# The characters of a .SCR snapshot as UTF-8 lines.
scr_text() {
    python3 -c '
import sys
b = open(sys.argv[1], "rb").read()
for r in range((len(b) - 2) // 160):
    print(bytes(b[r * 160 + 2 * i] for i in range(80)).decode("cp437").rstrip())
' "$1"
}

# The installed programs under PREFIX as a user runs them: a home of their
# own, run from outside the build, and a manual of one page (MANPATH, exported:
# lv builds the manual's databases at its start, never the machine's here).
# The viewer opens the database it starts with and is closed at once (the
# guide's first list goes to WORK/snaps).
#   run_installed PREFIX WORK  (sets $home, checks what it sees)
run_installed() {
    local prefix=$1 work=$2 rc
    home=$work/home
    rm -rf "$home" "$work/man" && mkdir -p "$home" "$work/snaps" "$work/man/man1"
    printf '.TH HELLO 1\n.SH NAME\nhello \\- say hello\n.SH DESCRIPTION\nSays hello.\n' >"$work/man/man1/hello.1"
    export MANPATH=$work/man
    (cd "$work" && env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/lv" -- -H >"$work/usage.txt" 2>"$work/usage.err")
    rc=$?
    check "installed lv -- -H exits 0 (got $rc)" '[ $rc -eq 0 ]'
    check "installed lv -- -H shows the usage screen" 'grep -q "Command Line Usage: LV <parameters>" "$work/usage.txt"'
    check "installed lv -- -H says nothing on stderr" '[ ! -s "$work/usage.err" ]'
    local data=$home/.local/share/lorvane
    check "the data folder is seeded from the prefix" 'cmp -s "$data/TARVELL.NG" "$prefix/share/lorvane/TARVELL.NG"'
    check "the data folder holds the factory LV.CLP" '[ "$(head -c 5 "$data/LV.CLP")" = LV103 ]'
    if [ -x "$prefix/bin/lvman" ]; then
        check "the installed lv builds the manual with the installed lvman" \
            '[ -s "$data/MAN1.NG" ] && [ "$(head -c 2 "$data/MAN1.NG")" = NG ] && [ ! -e "$data/MAN2.NG" ]'
    fi
    printf 'Space\nsnap guide\nF10\n' >"$work/open.script"
    (cd "$work" && env -u XDG_DATA_HOME HOME="$home" "$prefix/bin/lv" --play "$work/open.script" \
        --snap-dir "$work/snaps" -- -N >/dev/null 2>&1)
    rc=$?
    check "the installed viewer ends with F10 (got $rc)" '[ $rc -eq 0 ]'
    check "the installed viewer opens the shipped guide" \
        'scr_text "$work/snaps/guide.SCR" | sed -n 1p | grep -q "Lorvane User.s Guide » Using Lorvane"'

    # the installed compiler and dumper: the shipped guide and the example
    # come back byte for byte
    local t=$work/tools
    rm -rf "$t" && mkdir -p "$t"
    check "installed lvdump writes the guide's source" \
        '"$prefix/bin/lvdump" "$prefix/share/lorvane/TARVELL.NG" -o "$t/tarvell.src"'
    check "installed lvc compiles it back to the shipped bytes" \
        '"$prefix/bin/lvc" "$t/tarvell.src" -o "$t/TARVELL.NG" && cmp -s "$t/TARVELL.NG" "$prefix/share/lorvane/TARVELL.NG"'
    check "installed lvc compiles the installed example" \
        '"$prefix/bin/lvc" "$prefix/share/doc/lorvane/examples/tour.src" -o "$t/TOUR.NG"'
    check "and lvdump and lvc give the same bytes again" \
        '"$prefix/bin/lvdump" "$t/TOUR.NG" >"$t/tour.src" && "$prefix/bin/lvc" "$t/tour.src" -o "$t/TOUR2.NG" && cmp -s "$t/TOUR.NG" "$t/TOUR2.NG"'
}

# Every man page of MAN1 through man -l and groff with all warnings: no word
# on stderr, and the page has its sections.
#   check_man_pages MAN1_DIR WORK
check_man_pages() {
    local dir=$1 work=$2 page name rc
    for page in "$dir"/*.1.gz; do
        name=$(basename "$page" .1.gz)
        MANWIDTH=80 man --warnings=all -l "$page" >"$work/$name.man" 2>"$work/$name.man.err"
        rc=$?
        check "man -l $name: status 0 (got $rc) and no warning" '[ $rc -eq 0 ] && [ ! -s "$work/$name.man.err" ]' ||
            cat "$work/$name.man.err"
        check "man -l $name: NAME, SYNOPSIS and DESCRIPTION" \
            '(for s in NAME SYNOPSIS DESCRIPTION; do grep -qx "$s" "$work/$name.man" || exit 1; done)'
        zcat "$page" | groff -ww -z -man 2>"$work/$name.groff.err"
        check "groff -ww -z $name: no warning" '[ ! -s "$work/$name.groff.err" ]' || cat "$work/$name.groff.err"
    done
}
