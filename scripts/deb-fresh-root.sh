#!/usr/bin/env bash
# The Debian package on a fresh Debian 12: installs it with apt-get into a copy
# of a bare root (debootstrap --variant=minbase bookworm), runs lv -- -H and an
# lvdump/lvc round trip of the shipped guide there as a user of its own, then
# removes and purges it with the packages it pulled in and checks that the
# root has the packages and files it had before. Run as root; the root itself
# is left as it was (apt-get downloads the dependencies from Debian).
#   scripts/deb-fresh-root.sh ROOT build/host/lorvane_VERSION_ARCH.deb
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 ROOT DEB" >&2; exit 2; }
root=$1 deb=$(realpath "$2")
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (chroot, mounts)" >&2; exit 2; }
[ -x "$root/usr/bin/apt-get" ] || { echo "$0: $root is not a Debian root" >&2; exit 2; }
work=$(mktemp -d /var/tmp/lvroot.XXXXXX)
r=$work/root
mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || umount -l "${mounted[i]}"; done
    rm -rf "$work"
}
trap cleanup EXIT
cp -a "$root" "$r"
for m in proc sys dev dev/pts; do
    mount --bind "/$m" "$r/$m"
    mounted+=("$r/$m")
done
cp /etc/resolv.conf "$r/etc/resolv.conf"
cp "$deb" "$r/tmp/"
name=$(basename "$deb")
in_root() { chroot "$r" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
say() { printf '\n$ %s\n' "$*"; }

packages() { in_root dpkg-query -W -f '${Package}\n' | sort; }
packages >"$work/packages.before"
(cd "$r" && find usr -xdev | sort) >"$work/usr.before"

say cat /etc/debian_version; in_root cat /etc/debian_version
in_root apt-get update -qq
say "apt-get install ./$name"
in_root sh -c "cd /tmp && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ./$name"
say dpkg -s lorvane; in_root dpkg -s lorvane
say dpkg -L lorvane; in_root dpkg -L lorvane
in_root useradd -m user
say "lv -- -H | cat   (as a user)"
in_root runuser -u user -- env HOME=/home/user lv -- -H | cat
say ls -l /home/user/.local/share/lorvane; in_root ls -l /home/user/.local/share/lorvane
in_root cmp /home/user/.local/share/lorvane/TARVELL.NG /usr/share/lorvane/TARVELL.NG
say "lvdump /usr/share/lorvane/TARVELL.NG -o t.src && lvc t.src -o T.NG && cmp T.NG /usr/share/lorvane/TARVELL.NG"
in_root runuser -u user -- sh -c 'cd && lvdump /usr/share/lorvane/TARVELL.NG -o t.src && lvc t.src -o T.NG && cmp T.NG /usr/share/lorvane/TARVELL.NG && echo round trip OK'
in_root userdel -r user 2>/dev/null

say apt-get remove --purge lorvane
in_root env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y lorvane
say apt-get autoremove --purge
in_root env DEBIAN_FRONTEND=noninteractive apt-get autoremove --purge -y
say "dpkg -s lorvane"
if in_root dpkg -s lorvane >/dev/null 2>&1; then echo "FAIL: lorvane is still installed"; exit 1; fi
echo "not installed"
packages >"$work/packages.after"
(cd "$r" && find usr -xdev | sort) >"$work/usr.after"
say "packages and /usr before and after"
status=0
diff "$work/packages.before" "$work/packages.after" || { echo "FAIL: the packages differ"; status=1; }
diff "$work/usr.before" "$work/usr.after" || { echo "FAIL: /usr differs"; status=1; }
[ $status -eq 0 ] && echo "the same packages and the same files in /usr as before"
exit $status
