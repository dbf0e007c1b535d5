#!/bin/bash
# The Debian package, built by cpack into a scratch folder: its control
# fields (Depends computed from the shared libraries), exactly the files of the
# install layout under /usr, owned by root with the usual modes, stripped
# programs, md5sums that hold; unpacked, its lv, lvc and lvdump work and its
# man pages render.
#   deb_test.sh CPACK BUILD_DIR SOURCE_DIR VERSION WORK
set -u
. "$(dirname "$0")/common.sh"
cpack=$1 build=$2 src=$3 version=$4 work=$5
rm -rf "$work" && mkdir -p "$work"

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { echo "FAIL: cpack"; cat "$work/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$work/lorvane_${version}_$arch.deb
[ -f "$deb" ] || { echo "FAIL: no $deb"; ls "$work"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
check "Package: lorvane" '[ "$(field Package)" = lorvane ]'
check "Version: $version" '[ "$(field Version)" = "$version" ]'
check "Architecture: $arch" '[ "$(field Architecture)" = "$arch" ]'
check "a Maintainer with an address" 'field Maintainer | grep -q "^[^<]* <[^>]*@[^>]*>$"'
check "a Description with a summary and more" '[ "$(field Description | wc -l)" -gt 2 ]'
check "Section and Priority" '[ "$(field Section)" = utils ] && [ "$(field Priority)" = optional ]'
# shlibdeps: the libraries lv links, each with a version
depends=$(field Depends)
for lib in libc6 libstdc++6 libncursesw6 libtinfo6 libvterm0; do
    check "Depends names $lib with a version ($depends)" \
        'grep -qE "(^|, )${lib//+/\\+} \(>= [^)]+\)(,|$)" <<<"$depends"'
done
check "Conflicts with Debian's lv, which has /usr/bin/lv too" '[ "$(field Conflicts)" = lv ]'
check "Recommends man-db, which lvman renders the manual with" '[ "$(field Recommends)" = man-db ]'

dpkg-deb -c "$deb" >"$work/contents"
grep -v '^d' "$work/contents" | awk '{print $6}' | sed 's|^\./usr/||' | sort >"$work/files"
expected_files "$build" "$src" >"$work/expected"
check "the package holds the files of the layout under /usr (< missing, > extra)" \
    'diff "$work/expected" "$work/files"' || diff "$work/expected" "$work/files"
check "every entry is owned by root" '! awk "\$2 != \"root/root\"" "$work/contents" | grep -q .'
check "directories 755, programs 755, other files 644" '! awk "
    /^d/ && \$1 != \"drwxr-xr-x\" { print; next }
    /^-/ && \$6 ~ /\/bin\// && \$1 != \"-rwxr-xr-x\" { print; next }
    /^-/ && \$6 !~ /\/bin\// && \$1 != \"-rw-r--r--\" { print }" "$work/contents" | grep -q .'

root=$work/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -e "$deb" "$work/control"
check "the md5sums hold" '(cd "$root" && md5sum --quiet -c "$work/control/md5sums")'
check "the programs are stripped" \
    '! file "$root"/usr/bin/* | grep -q "not stripped"'

run_installed "$root/usr" "$work"
check_man_pages "$root/usr/share/man/man1" "$work"

[ $fail -eq 0 ] && echo "deb: $(basename "$deb"): fields, files, unpacked programs OK"
exit $fail
