#!/bin/bash
# lv with standard output not a terminal prints the engine's last screen as plain
# UTF-8 lines with the engine's exit status.
#   headless_test.sh LV WORK
set -u
# byte-wise patterns, whatever locale the caller has (a bare machine has none)
export LC_ALL=C
lv=$1 work=$2
rm -rf "$work" && mkdir -p "$work/dir"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

# the usage screen, into a pipe
"$lv" --dir "$work/dir" -- -H 2>"$work/err" | cat >"$work/usage.txt"
rc=${PIPESTATUS[0]}
check "-H exits 0 (got $rc)" '[ $rc -eq 0 ]'
check "-H prints the usage screen" 'grep -q "Command Line Usage: LV <parameters>" "$work/usage.txt"'
check "-H prints the box in UTF-8" 'grep -q "╔\\(═\\)*╗" "$work/usage.txt"'
check "-H prints no escape sequences" '! grep -q $'"'"'\e'"'"' "$work/usage.txt"'
check "-H prints no trailing blanks" '! grep -q " $" "$work/usage.txt"'
check "-H says nothing on stderr" '[ ! -s "$work/err" ]'
check "valid UTF-8" 'iconv -f UTF-8 -t UTF-8 "$work/usage.txt" >/dev/null'

# the viewer waits for a key: its first screen, status 3 and a word on stderr
"$lv" --dir "$work/dir" >"$work/viewer.txt" 2>"$work/err"
rc=$?
check "the viewer without keys exits 3 (got $rc)" '[ $rc -eq 3 ]'
check "the viewer prints its screen" 'grep -q "Welcome to Lorvane" "$work/viewer.txt"'
check "the viewer says why on stderr" 'grep -q "waits for a key" "$work/err"'
exit $fail
