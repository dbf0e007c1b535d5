#!/bin/bash
# LH LV in DOSBox with upper memory blocks (DOSBOX_UMB=true), in one run:
#   LH LV goes resident in an upper memory block, above A000h, and leaves the
#   memory control blocks below A000h as they were (MEMSNAP before and after);
#   the viewer pops up over RESAPP and F10 gives it everything back; a second LV,
#   from conventional memory, says the copy is loaded, and LV -U unloads it and
#   frees the upper memory block. Then the other way round: LV resident low, and
#   LH LV and LH LV -U, started in the free upper memory block, find and unload
#   it. At the end memory and all 256 vectors are as before the first LV.
#   loadhigh-test.sh BUILD_DIR
LV_MACHINE=dosbox   # DOSBox has the upper memory this test needs
. "$(dirname "$0")/machine.sh"
xd_setup loadhigh "$1"
xd_copy LV.EXE TARVELL.NG RESAPP.EXE SCRDUMP.EXE MEMSNAP.EXE
export DOSBOX_UMB=true
xd_start 'MEMSNAP BEFORE.TXT' 'echo started>START.TXT' \
    'LH LV' 'MEMSNAP LOADED.TXT' 'RESAPP' \
    'LV' 'SCRDUMP SECOND.TXT' 'LV -U' 'SCRDUMP UNLOADED.TXT' 'MEMSNAP AFTER.TXT' \
    'echo low>LOW.TXT' 'LV' 'LH LV' 'SCRDUMP HIGH2.TXT' 'MEMSNAP HIGHRUN.TXT' 'LH LV -U' 'SCRDUMP HIGHU.TXT' \
    'MEMSNAP FINAL.TXT' 'exit'

xd_wait START.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen of LH LV
xd_wait READY.TXT
popup_over_resapp "popup over RESAPP from upper memory"
xd_key Escape
xd_wait LOW.TXT
sleep 0.5
xd_key space                      # past the Welcome Screen of LV, low
xd_finish 20

# MEMSNAP's files without their CRs: the first chain, the upper memory blocks'
# chain (after the line UMB), the vectors
snap() { tr -d '\r' <"$XD_C/$1"; }
conventional() { snap "$1" | sed '/^UMB$/,$d' | grep '^MCB '; }
upper() { snap "$1" | sed -n '/^UMB$/,$p' | grep '^MCB '; }
vectors() { snap "$1" | grep '^INT '; }
for f in BEFORE LOADED AFTER HIGHRUN FINAL; do
    [ "$(vectors $f.TXT | wc -l)" -eq 256 ] && upper $f.TXT | grep -q '^MCB .* Z ' ||
        fail "MEMSNAP wrote no whole snapshot into $f.TXT (upper memory blocks missing?)"
done

# loaded high: LV's own block (its PSP owns it) above A000h, none below
lvBlock=$(upper LOADED.TXT | awk '$6 == "LV" { print $2, $4 }')
read -r mcb owner <<<"$lvBlock"
[ -n "$mcb" ] && [ $((16#$mcb)) -ge $((16#A000)) ] && [ $((16#$owner)) -eq $((16#$mcb + 1)) ] ||
    fail "LH LV is not resident in upper memory:
$(upper LOADED.TXT)"
conventional LOADED.TXT | grep -q ' LV$' && fail "LH LV left a block in conventional memory"
for f in LOADED AFTER FINAL; do
    diff <(conventional BEFORE.TXT) <(conventional $f.TXT) >"$XD_DIR/memdiff" ||
        fail "memory below A000h in $f.TXT differs from before LV (< before, > $f):
$(cat "$XD_DIR/memdiff")"
done

screenSays() {
    grep -qF "$2" "$XD_C/$1" || fail "$1 does not show \"$2\":
$(head -25 "$XD_C/$1")"
}
screenSays SECOND.TXT "Lorvane already loaded...Activate by pressing Lt-Shift-F1"
screenSays UNLOADED.TXT "Lorvane Unloaded from Memory."
screenSays HIGH2.TXT "Lorvane already loaded...Activate by pressing Lt-Shift-F1"
screenSays HIGHU.TXT "Lorvane Unloaded from Memory."

# the second starts of LH LV ran in upper memory: DOSBox joined the free blocks
# that LV -U left there when LH LV took its block, so the chain changed
diff -q <(upper AFTER.TXT) <(upper HIGHRUN.TXT) >/dev/null &&
    fail "LH LV, started while LV was resident low, did not run in upper memory:
$(upper HIGHRUN.TXT)"
# every upper memory block but DOS's own free again (DOS joins them only later)
for f in AFTER HIGHRUN FINAL; do
    upper $f.TXT | awk 'NR > 1 && $4 != "0000" { bad = 1 } END { exit bad }' ||
        fail "upper memory still taken in $f.TXT:
$(upper $f.TXT)"
done
for f in AFTER FINAL; do
    diff <(vectors BEFORE.TXT) <(vectors $f.TXT) >"$XD_DIR/vecdiff" ||
        fail "vectors in $f.TXT differ from before LV:
$(cat "$XD_DIR/vecdiff")"
done
echo "loadhigh: LH LV resident at $mcb, conventional memory untouched, popup kept RESAPP's" \
     "state; found and unloaded from low and from high"
