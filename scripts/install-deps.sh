#!/usr/bin/env bash
# Installs the Debian packages Lorvane builds and tests with.
set -euo pipefail
packages=(cmake ninja-build g++ g++-multilib binutils libgtest-dev libncurses-dev libvterm-dev
          dosbox xvfb xdotool python3 tmux vim-tiny clang libclang-rt-14-dev qemu-system-x86 mtools
          zip unzip groff-base man-db dpkg-dev file manpages manpages-dev zlib1g-dev procps)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
