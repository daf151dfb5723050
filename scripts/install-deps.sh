#!/usr/bin/env bash
# Installs from Debian 12 what fgen-panel needs, in groups, so that each
# script waits only for what it uses:
#
#   scripts/install-deps.sh [GROUP...]   (no group: all of them)
#   scripts/install-deps.sh --list GROUP...   only prints the groups' packages
#
#   run      building and running the panel and the tools (scripts/run.sh),
#            and the face the window is laid out in (Tahoma, from fonts-wine)
#            among them Avahi's client library, through which fgen-scpi is
#            announced over mDNS
#   test     the tests, the benchmarks and the fuzz targets (scripts/test.sh
#            takes every group), among them the browser that tests fgen-scpi's
#            pages (Chromium, its WebDriver, Selenium), xmllint, and lintian
#            for the Debian packages
#   windows  the Windows build (MinGW-w64), its installer (NSIS) and its tests
#            under 64-bit Wine, and under 32-bit Wine where the kernel runs
#            32-bit programs (scripts/build-windows.sh)
#   lab      the lab clients the network instrument's tests drive it with,
#            the portmapper they may meet, the private network namespace
#            the tests run in, systemd-analyze for the service's unit, and
#            the serial servers the network ports are tested against
#            (ser2net, sredird behind socat; tshark for the bench's capture)
#            the mDNS responder (avahi-daemon, its tools, a D-Bus daemon) that
#            the tests run inside private namespaces only
#
# Services are never started by the install: avahi-daemon and the system bus
# must not run in the machine's own namespaces (they would multicast on its
# real network). Debian asks /usr/sbin/policy-rc.d before it starts one, and
# exit status 101 refuses: where there is no such refusal, one is put there
# for the install and taken away after.
#
# Safe to run again: it installs only what is missing.
set -euo pipefail

run=(
  cmake make g++ pkg-config
  qt6-base-dev libgl-dev
  libtirpc-dev rpcsvc-proto
  libmicrohttpd-dev
  libavahi-client-dev
  fonts-dejavu-core fonts-wine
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
windows=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix googletest
  wine wine64 fonts-wine
  nsis zip xdotool
)
# 32-bit Wine (for the i686 programs' tests) only where the kernel runs 32-bit
# programs: elsewhere Debian's wine launcher, which picks the 32-bit loader
# once it is installed, would start nothing at all, 64-bit programs included.
here=$(cd "$(dirname "$0")" && pwd)
windows32=()
if "$here/runs-32-bit.sh"; then
  windows32=(wine32:i386)
fi
lab=(
  python3-pyvisa python3-pyvisa-py python3-pymeasure lxi-tools
  rpcbind iproute2 util-linux systemd
  ser2net sredird socat tshark
  avahi-daemon avahi-utils dbus
)

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(run test windows lab)
packages=()
for group in "${groups[@]}"; do
  case $group in
    run) packages+=("${run[@]}") ;;
    test) packages+=("${test[@]}") ;;
    windows) packages+=("${windows[@]}" "${windows32[@]}") ;;
    lab) packages+=("${lab[@]}") ;;
    *) echo "install-deps.sh: no group $group (run, test, windows, lab)" >&2; exit 2 ;;
  esac
done

if $list; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Packages of another architecture come once dpkg knows it.
for p in "${missing[@]}"; do
  if [[ $p == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
  fi
done

# No service started by what is installed.
policy=/usr/sbin/policy-rc.d
saved=$policy.fgen-install-deps
refuses() { [ -x "$policy" ] && { "$policy" avahi-daemon start >/dev/null 2>&1; [ $? -eq 101 ]; }; }
placed=0
if ! refuses; then
  [ ! -e "$policy" ] || "${sudo_cmd[@]}" mv "$policy" "$saved"
  printf '#!/bin/sh\n# Put here by fgen-panel'"'"'s scripts/install-deps.sh for its install only.\nexit 101\n' |
    "${sudo_cmd[@]}" tee "$policy" >/dev/null
  "${sudo_cmd[@]}" chmod 755 "$policy"
  placed=1
fi
restore() {
  [ "$placed" -eq 1 ] || return 0
  "${sudo_cmd[@]}" rm -f "$policy"
  [ ! -e "$saved" ] || "${sudo_cmd[@]}" mv "$saved" "$policy"
}
trap restore EXIT
trap 'exit 130' INT TERM HUP

"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
