#!/usr/bin/env bash
# The Windows part of the tests: builds the Windows programs with MinGW-w64
# (build-win64 for x86_64, build-win32 for i686) and their installers, and
# runs the tests in a private Wine prefix made for this run, whose only COM
# ports are the pseudo-terminals the tests map: the x86_64 ones always, the
# i686 ones (their unit, serial and command-line tests and their installer)
# where the kernel runs 32-bit programs, through 32-bit Wine. A fresh prefix
# each run also keeps clear of one made before wine32 was installed, which
# no longer starts ("could not load kernel32.dll"). Called by
# scripts/test.sh after the Linux tests; may be run on its own and again.
#
# fgen-sim comes from the Linux build tree (build/, or $FGEN_LINUX_BUILD);
# it is built there if it is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
started=$(date +%s)
linux_build=${FGEN_LINUX_BUILD:-$root/build}
jobs=${FGEN_JOBS:-$(nproc)}

echo "== Windows build (MinGW-w64): x86_64 in build-win64, i686 in build-win32"
cmake --preset win64 -DFGEN_LINUX_BUILD_DIR="$linux_build" >/dev/null
cmake --build --preset win64 -j"$jobs"
cmake --preset win32 -DFGEN_LINUX_BUILD_DIR="$linux_build" >/dev/null
cmake --build --preset win32 -j"$jobs"
# The zips and the installers, from these trees.
FGEN_JOBS=$jobs scripts/build-windows.sh >/dev/null

if [ ! -x "$linux_build/tools/fgen-sim" ]; then
  echo "== fgen-sim for the serial tests, in $linux_build"
  [ -f "$linux_build/CMakeCache.txt" ] || cmake --preset dev -B "$linux_build" >/dev/null
  cmake --build "$linux_build" -j"$jobs" --target fgen-sim
fi

# A prefix of this run's own, gone when the run ends (also on failure). A
# prefix takes some 700 MB: what a killed run left behind goes after a day.
find /tmp -maxdepth 1 \( -name 'fgen-wine-tests.*' -o -name 'fgen-wine-serial.*' \) -mmin +1440 \
  -exec rm -rf {} + 2>/dev/null || true
work=$(mktemp -d /tmp/fgen-wine-tests.XXXXXX)
cleanup() {
  scripts/wine-prefix.sh stop "$work/prefix" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX="$work/prefix"
echo "== a private Wine prefix with no COM port: $WINEPREFIX"
scripts/wine-prefix.sh create "$WINEPREFIX"

echo "== tests of the Windows build, under Wine"
ctest --preset win64 -j"$jobs"

if [ -x tests/win32/e2e/run.sh ]; then
  echo "== the Windows panel end to end, under Xvfb and Wine"
  tests/win32/e2e/run.sh "$root/build-win64" "$linux_build"
fi

echo "== the Windows panel on a network port (rfc2217:// to ser2net), under Xvfb and Wine"
tests/serial/net/wine_panel_net_test.sh "$root/build-win64"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-win64/CMakeCache.txt)
echo "== the installer: install, start, upgrade over a running panel, uninstall, under Xvfb and Wine"
tests/win32/installer/run.sh "$root/build-win64/fgen-panel-setup-x86_64-$version.exe" "$root/build-win64" \
  "$linux_build" "$root/build-win64/tests/win32/e2e/fgen-e2e-probe.exe"

# The i686 programs, where 32-bit programs run (scripts/install-deps.sh has
# then installed wine32, with which the 64-bit prefix runs them too).
if scripts/runs-32-bit.sh; then
  if [ ! -x /usr/lib/wine/wine ]; then
    echo "test-windows.sh: this kernel runs 32-bit programs but 32-bit Wine is missing" \
      "(scripts/install-deps.sh windows installs it)" >&2
    exit 1
  fi
  echo "== tests of the i686 build, under 32-bit Wine"
  ctest --preset win32 -j"$jobs"
  echo "== the i686 installer, under Xvfb and 32-bit Wine"
  tests/win32/installer/run.sh "$root/build-win32/fgen-panel-setup-i686-$version.exe" "$root/build-win32" \
    "$linux_build" "$root/build-win32/tests/win32/e2e/fgen-e2e-probe.exe"
else
  echo "== the i686 tests: not run, this kernel runs no 32-bit programs (built only)"
fi

# Whatever ran, no COM port of the prefix leads anywhere but to a pseudo-terminal.
scripts/wine-prefix.sh check "$WINEPREFIX"
echo "== the Windows part took $(($(date +%s) - started)) s"
