#!/usr/bin/env bash
# Installs the Debian packages that are missing for what is asked:
#   deps.sh program   what building and running the programs needs (scripts/run.sh)
#   deps.sh package   that, and what cpack -G DEB needs to build the Debian package: file and
#                     dpkg-shlibdeps (dpkg-dev), which compute the package's dependencies
#   deps.sh           all that, and the tests, the benchmarks and the Debian package's checks
# ffmpeg is the renderer's real client: a test pipes a depth video through it both ways.
# lintian, fakeroot, desktop-file-utils and appstream check the package (scripts/package.sh).
set -euo pipefail

want=${1:-all}
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libspng-dev libdeflate-dev fonts-dejavu-core
          fonts-liberation2)
if [ "$want" != program ]; then
    packages+=(dpkg-dev file)
fi
if [ "$want" != program ] && [ "$want" != package ]; then
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev ffmpeg lintian fakeroot
               desktop-file-utils appstream)
fi
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
