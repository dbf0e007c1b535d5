#!/usr/bin/env bash
# Sets up, builds both builds, the Debian package and the DOS archive, and runs
# every test: unit and screen tests on the simulated PC, the --over tests again
# under sanitizers, then the DOS build's tests in DOSBox.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset host
cmake --build --preset host
cmake --preset dos
cmake --build --preset dos
# the Debian package (build/host/lorvane_VERSION_ARCH.deb) and the DOS archive
# (build/dos/LVnnn.ZIP, made by the dos build)
(cd build/host && cpack -G DEB)
deb=$(ls -t build/host/lorvane_*.deb | head -1)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"
unzip -l build/dos/LV*.ZIP
status=0
ctest --preset host -j "$(nproc)" || status=1
# once more with no locale and nothing else set, as on a bare machine
env -i PATH="$PATH" HOME="$HOME" ctest --preset host -j "$(nproc)" || status=1
# the --over tests and the soak (its short run and every script kept in
# tests/soak/found/) once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (a report ends the program that made it; lv's own go to files the tmux test reads)
cmake --preset host-sanitize
cmake --build --preset host-sanitize
ctest --preset host-sanitize -j "$(nproc)" || status=1
ctest --preset dos || status=1
# the package installed and removed in a fresh Debian 12 root, where one is
# given (a debootstrap --variant=minbase bookworm; needs root)
if [ -n "${LV_DEB_ROOT:-}" ]; then
    scripts/deb-fresh-root.sh "$LV_DEB_ROOT" "$deb" || status=1
fi
# a short fuzz run of everything that reads outside input (clang's libFuzzer)
cmake -S tests/fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++
cmake --build build/fuzz
ctest --test-dir build/fuzz --output-on-failure || status=1
exit $status
