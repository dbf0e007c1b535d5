#!/bin/bash
# lvman end to end on a manual of test pages (tests/tools/manpages.sh) with
# the machine's man-db and groff: the four databases and their titles, every
# name of a NAME line, link and .so stub as a sorted list line leading to its
# page, bold and underline, a page of 6,000 lines in parts, SEE ALSO as
# Related Topics within a database, a table, ISO 8859-1, the BSD macros; the
# pages that cannot be rendered (dangling link, .so to nothing, no output, a
# page man hangs on) each left out with one warning line; the same bytes
# whatever the caller's locale; --if-changed, the cache, an interrupted build
# going on; sections, usage errors, no man.
#   lvman_test.sh LVMAN LVDUMP WORK
set -u
export LC_ALL=C
lvman=$1 lvdump=$2 work=$3
here=$(dirname "$0")
. "$here/manpages.sh"
rm -rf "$work" && mkdir -p "$work"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; return 1; fi; }
# two pages at a time: the other tests run beside this one
lvman() { "$lvman" -j 2 "$@"; }

man=$work/man
make_manual "$man"
out=$work/out
lvman -M "$man" -o "$out" --timeout 2 2>"$work/err"
rc=$?
check "lvman exits 0 (got $rc)" '[ $rc -eq 0 ]' || cat "$work/err"
for db in MAN1 MAN2 MAN4 MAN7; do
    check "$db.NG is written" '[ -s "$out/$db.NG" ]'
    "$lvdump" "$out/$db.NG" -o "$work/$db.src" 2>/dev/null
    "$lvdump" --text "$out/$db.NG" -o "$work/$db.txt" 2>/dev/null
done
src2=$work/MAN2.src txt2=$work/MAN2.txt
check "titles say what each holds" '[ "$(grep -h "^title" "$work"/MAN[1247].src)" = "$(printf "%s\n" \
    "title \"Manual 1, 6, 8: commands\"" "title \"Manual 2, 3: system calls, functions\"" \
    "title \"Manual 4, 5: devices, files, formats\"" "title \"Manual 7: overviews, conventions\"")" ]'

# one warning line for each page left out, naming it; none for the others
grep '^lvman: left out' "$work/err" | sed -E 's|^lvman: left out [^ ]*/(man3/[^:]*):.*|\1|' | sort >"$work/left"
check "the four pages that cannot be rendered are left out, one line each" \
    '[ "$(tr "\n" " " <"$work/left")" = "man3/dangling.3 man3/empty.3 man3/gone.3 man3/hang.3 " ]' || cat "$work/err"
check "why: the link's and the .so's missing target, no output, the time-out" \
    'grep -q "dangling.3: a link to a missing page (nothing-here.3)" "$work/err" &&
     grep -q "gone.3: .so to a missing page (man3/missing.3)" "$work/err" &&
     grep -q "empty.3: man.s output is empty" "$work/err" && grep -q "hang.3: man gave no page in 2 s" "$work/err"'
check "no other warning" '! grep "^lvman:" "$work/err" | grep -v "left out\|: [0-9]* pages\?, \|rendered, " | grep -q .' ||
    cat "$work/err"
check "the About entry lists them" 'grep -q "hang(3): man gave no page" "$txt2"'

# list lines: every name of the NAME line, the link and the stub, sorted, each
# leading to the one page
target() { grep -F "\" $1  " "$src2" | sed 's/.*-> //'; }
page=$(target 'printf(3)')
check "printf(3) has a list line" '[ -n "$page" ]'
for name in 'fprintf(3)' 'sprintf(3)' 'snprintf(3)' 'vprintf(3)'; do
    check "$name leads to printf's page" '[ "$(target "$name")" = "$page" ]'
done
check "the list line shows the page's description" \
    'grep -qF "\" printf(3)              formatted output conversion\" -> " "$src2"'
sed -n '/^short s_/,/^$/p' "$src2" | grep -o '" [a-z0-9]*(' >"$work/s-lines"
check "a letter's list is sorted" '[ "$(tr -d "\n" <"$work/s-lines")" = "\" snprintf(\" sprintf(" ]'
check "the letters' menus and the Manual menu" \
    '[ "$(grep "^menu" "$src2" | tr "\n" " ")" = "menu \"F-W\" menu \"Manual\" " ]'

# the page: bold and underline as groff's overstrikes had them
body() { sed -n "/^long $1\$/,/^\$/p" "$src2"; }
body "$page" >"$work/printf.page"
check "bold: the SYNOPSIS heading and #include (blanks between bold words bold)" \
    'grep -qF "|^BSYNOPSIS" "$work/printf.page" && grep -qF "^B#include <stdio.h>" "$work/printf.page"'
check "underline: the format argument" 'grep -qF "^Uformat^N" "$work/printf.page"'
check "SEE ALSO in this database become Related Topics; nosuchpage and ls(1) do not" \
    '[ "$(sed -n "s/^    related \"\([^ ]*\) .*/\1/p" "$work/printf.page" | tr "\n" " ")" = "puts(3) write(2) " ]'
check "a page's SEE ALSO of itself is not a topic of its own" \
    '! sed -n "/^long $(target "puts(3)")\$/,/^\$/p" "$src2" | grep -q "related \"puts"'
check "MAN1: the BSD page's names and its .Xr reference" \
    'grep -q "\" bsdt(1) .*BSD macros" "$work/MAN1.src" && grep -q "\" bsdtool(1) .*BSD macros" "$work/MAN1.src" &&
     grep -q "related \"ls(1)" "$work/MAN1.src"'
check "MAN1: ls is the untranslated page" \
    'grep -q "ls(1) *list directory contents" "$work/MAN1.src" && ! grep -q Verzeichnis "$work/MAN1.src"'
check "sections 6 and 8 are in MAN1, 5 in MAN4, 7 in MAN7" \
    'grep -q "game(6)" "$work/MAN1.src" && grep -q "admin(8) *administer\"" "$work/MAN1.src" &&
     grep -q "conf.conf(5)" "$work/MAN4.src" && grep -q "intro(7)" "$work/MAN7.src"'

# a page longer than an entry: parts, with all its lines in order
grep -o '^line [0-9]* of the long page' <(sed 's/^ *//' "$txt2") | sed 's/line \([0-9]*\).*/\1/' >"$work/long.lines"
check "all 6,000 lines of the long page, in order" '[ "$(seq 1 6000)" = "$(cat "$work/long.lines")" ]'
parts=$(grep -c "^long(3), part [0-9]* of" "$txt2")
check "the long page is in parts ($parts)" '[ "$parts" -ge 3 ]'
check "each part after the first says which it is" \
    '[ "$(grep -o "^long(3), part [0-9]* of [0-9]*" "$txt2" | head -1)" = "long(3), part 2 of $((parts + 1))" ]'
check "the parts lead on: next and previous, the first's parent" \
    '[ "$(grep -c "^    previous " "$src2")" -eq "$parts" ] && [ "$(grep -c "^    parent l_" "$src2")" -eq "$parts" ]'
check "a table keeps its box lines" 'grep -q "│Name  │ Value │" "$txt2" && grep -q "└──────┴───────┘" "$txt2"'
check "ISO 8859-1 text comes out in code page 437" 'grep -q "latin1 - café Müller Straße" "$txt2"'
check "a page groff warns about is kept" 'grep -q "\" warn(3) .*groff warns about" "$src2"'

# the caller's locale and man's own settings change nothing
out2=$work/out-de
env LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8 LANGUAGE=de LC_MESSAGES=fr_FR.UTF-8 MANOPT="-L de" MANWIDTH=120 \
    MANSECT=1 "$lvman" -j 2 -M "$man" -o "$out2" -q --timeout 2 2>"$work/err-de"
for db in MAN1 MAN2 MAN4 MAN7; do
    check "$db.NG: the same bytes in a German locale" 'cmp -s "$out/$db.NG" "$out2/$db.NG"'
done
check "-q: no warning" '[ ! -s "$work/err-de" ]' || cat "$work/err-de"

# --if-changed: nothing to do, at once; a new page: its database again, with
# only that page rendered (the others, and the pages left out, from the cache)
stamp() { stat -c %.9Y.%s "$out"/MAN[1247].NG | tr "\n" " "; }
before=$(stamp)
lvman -M "$man" -o "$out" --if-changed --timeout 2 2>"$work/err-same"
check "--if-changed with the manual unchanged writes nothing and says nothing" \
    '[ "$(stamp)" = "$before" ] && [ ! -s "$work/err-same" ]' || cat "$work/err-same"
printf '.TH NEW 3\n.SH NAME\nnewpage \\- a page added later\n' >"$man/man3/newpage.3"
m1=$(stat -c %.9Y "$out/MAN1.NG")
lvman -M "$man" -o "$out" --if-changed --timeout 30 2>"$work/err-new"
check "after a page is added, its database has it" '"$lvdump" "$out/MAN2.NG" | grep -q "\" newpage(3) "'
check "and only it was rendered (no time-out waited for again)" \
    'grep -q "^lvman: 1 page rendered, 9 from the last build" "$work/err-new"' || cat "$work/err-new"
check "the pages left out are named again" '[ "$(grep -c "^lvman: left out" "$work/err-new")" -eq 4 ]'
check "the other databases are left as they were" '[ "$(stat -c %.9Y "$out/MAN1.NG")" = "$m1" ]'
rm -f "$out/MAN7.NG"
lvman -M "$man" -o "$out" --if-changed -q
check "--if-changed builds a database that was removed" '[ -s "$out/MAN7.NG" ]'

# an interrupted build keeps what it rendered: one job at a time, stopped
# while man hangs on hang.3 (MAN1's pages are rendered before it)
out3=$work/out-int
"$lvman" -M "$man" -o "$out3" -j 1 --timeout 60 2>"$work/err-int" &
pid=$!
for ((i = 0; i < 150; i++)); do
    pgrep -f "man -l $man/man3/hang.3" >/dev/null && break
    sleep 0.1
done
kill -INT $pid
wait $pid
rc=$?
check "Ctrl+C stops lvman with status 130 (got $rc)" '[ $rc -eq 130 ]'
check "it says the rendered pages are kept" 'grep -q "stopped; the .* pages rendered are kept" "$work/err-int"' ||
    cat "$work/err-int"
check "and man is gone" '! pgrep -f "man -l $man/man3/hang.3" >/dev/null'
lvman -M "$man" -o "$out3" --timeout 2 2>"$work/err-int2"
check "the next run goes on: the pages rendered before are not rendered again" \
    'grep -qE "^lvman: [0-9]+ pages? rendered, ([4-9]|1[0-9]) from the last build" "$work/err-int2"' ||
    cat "$work/err-int2"

# sections pick the databases; bad command lines; no man
out4=$work/out-sec
lvman -M "$man" -o "$out4" -q --timeout 2 3 6
check "sections 3 and 6: MAN2.NG and MAN1.NG only" '[ "$(ls "$out4")" = "$(printf "MAN1.NG\nMAN2.NG")" ]'
for args in "9" "-j 0" "--timeout x" "--bogus" "-o"; do
    lvman -M "$man" -o "$work/none" $args >/dev/null 2>"$work/err-usage"
    rc=$?
    check "lvman $args is a usage error (status 2, got $rc)" '[ $rc -eq 2 ] && grep -q "Try .lvman --help." "$work/err-usage"'
done
mkdir -p "$work/emptybin" "$work/emptyman/man1"
lvman -M "$work/emptyman" -o "$work/nopages" 2>"$work/err-nopages"
rc=$?
check "a manual without pages: status 1 and why (got $rc)" \
    '[ $rc -eq 1 ] && grep -q "no manual pages in $work/emptyman" "$work/err-nopages" && ! ls "$work/nopages"/*.NG 2>/dev/null'
lvman -M "$work/emptyman" -o "$work/nopages" --if-changed -q 2>"$work/err-nopages"
rc=$?
check "and for lv's --if-changed -q: status 0, nothing said (got $rc)" '[ $rc -eq 0 ] && [ ! -s "$work/err-nopages" ]'

env PATH="$work/emptybin" "$lvman" -o "$work/noman" 2>"$work/err-noman"
rc=$?
check "without man: status 1 and why (got $rc)" '[ $rc -eq 1 ] && grep -q "man (man-db) is not installed" "$work/err-noman"'
env PATH="$work/emptybin" "$lvman" -o "$work/noman" --if-changed -q 2>"$work/err-noman"
check "without man, lv's --if-changed -q says nothing" '[ ! -s "$work/err-noman" ]'

[ $fail -eq 0 ] && echo "lvman: databases, names, parts, related topics, bad pages, locale, cache OK" && rm -rf "$work"
exit $fail
