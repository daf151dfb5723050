#!/usr/bin/env bash
# Installs from Debian 12 what fgen-panel needs, in groups, so that each
# script waits only for what it uses:
#
#   scripts/install-deps.sh [GROUP...]   (no group: all of them)
#
#   run      building and running the panel and the tools (scripts/run.sh)
#   test     the tests, the benchmarks and the fuzz targets (scripts/test.sh
#            takes every group), among them the browser that tests fgen-scpi's
#            pages (Chromium, its WebDriver, Selenium), xmllint, and lintian
#            for the Debian packages
#   windows  the Windows build (MinGW-w64), its installer (NSIS) and its tests
#            under 64-bit and 32-bit Wine (scripts/build-windows.sh)
#   lab      the lab clients the network instrument's tests drive it with,
#            the portmapper they may meet, the private network namespace
#            the tests run in, and systemd-analyze for the service's unit
#
# Safe to run again: it installs only what is missing.
set -euo pipefail

run=(
  cmake make g++ pkg-config
  qt6-base-dev libgl-dev
  libtirpc-dev rpcsvc-proto
  libmicrohttpd-dev
  fonts-dejavu-core
  xvfb xauth x11-utils imagemagick
)
test=(
  qt6-serialport-dev qt6-svg-dev qt6-base-private-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  strace libxcb1-dev
  desktop-file-utils appstream man-db groff-base dpkg-dev file gzip lintian
  clang clang-14 libclang-rt-14-dev
  chromium chromium-driver python3-selenium
  libxml2-utils
)
# No wine32:i386: where the kernel runs no 32-bit programs (as on this
# project's machines), Debian's wine launcher picks the 32-bit loader once it
# is installed and then starts nothing at all, 64-bit programs included.
windows=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest
  wine wine64 fonts-wine
  nsis zip xdotool
)
lab=(
  python3-pyvisa python3-pyvisa-py python3-pymeasure lxi-tools
  rpcbind iproute2 util-linux systemd
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run test windows lab)
packages=()
for group in "${groups[@]}"; do
  case $group in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    lab) packages+=("${lab[@]}") ;;
    *) echo "install-deps.sh: no group $group (run, test, windows, lab)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
