#!/usr/bin/env bash
# Runs a Windows program under Wine, in a private prefix, behind a guard that
# keeps this machine's own serial ports out of reach. It is also CMake's
# cross-compiling emulator for build-win64, so CTest runs the tests through it.
#
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
#   scripts/wine-run.sh --tool wineboot|wineserver|wine|reg ... [ARGUMENTS...]
#
# The prefix is $WINEPREFIX; without one, a private prefix in the user's cache
# folder (made on first use by scripts/wine-prefix.sh). Never the user's own
# ~/.wine: Wine's default prefix maps COM1 to /dev/ttyS0, which may be the
# machine's console.
#
# The guard: Wine runs in a private mount namespace (unshare -m, or -Urm)
# whose /dev holds the pseudo-terminals and the few common nodes (null, zero,
# random, tty, ...) and no other terminal device, so that Wine finds no
# serial port of the machine to map and not even a probe of it reaches one;
# the wineserver started from here lives in that namespace too.
# Without such a namespace it refuses to run. And the prefix is checked first
# (scripts/wine-prefix.sh check): no COM link may lead anywhere but to a
# pseudo-terminal.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="${XDG_CACHE_HOME:-$HOME/.cache}/fgen-panel/wine-prefix"
fi
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEARCH=win64

if [ "${FGEN_WINE_GUARD:-}" != inside ]; then
  if [ -z "${FGEN_WINE_PREFIX_READY:-}" ]; then
    # One caller at a time makes the prefix and sets its ports.
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ] && [ "${1:-}" != --tool ]; then
      "$here/wine-prefix.sh" create "$WINEPREFIX"
    fi
    if [ -d "$WINEPREFIX/dosdevices" ]; then
      # The links a test made are the ports Wine lists when its server starts.
      if ! "$here/wine-prefix.sh" running "$WINEPREFIX"; then
        "$here/wine-prefix.sh" sync "$WINEPREFIX"
      fi
      "$here/wine-prefix.sh" check "$WINEPREFIX"
    fi
    exec 9>&-
  fi
  # As root a mount namespace of its own; elsewhere (no CAP_SYS_ADMIN, or not
  # root) inside a user namespace of its own, where the same mounts are allowed.
  for kind in -m -Urm; do
    if unshare "$kind" --propagation private true 2>/dev/null; then
      exec unshare "$kind" --propagation private env FGEN_WINE_GUARD=inside "$0" "$@"
    fi
  done
  # Without one Wine would map the machine's serial devices again at every
  # start of its server (a port table entry does not keep it from doing so:
  # it only moves the device to the next free COM name).
  echo "wine-run.sh: cannot make a private mount namespace (unshare -m or -Urm);" \
    "not running Wine where it could reach this machine's serial ports" >&2
  exit 1
else
  # A /dev of our own: what programs need, the pseudo-terminals, and no
  # other terminal device at all, so that Wine finds no serial port to map.
  stage=$(mktemp -d /tmp/fgen-wine-dev.XXXXXX)
  mount --rbind /dev "$stage"
  mount -t tmpfs -o mode=755,size=1m fgen-dev /dev
  for node in null zero full random urandom tty ptmx; do
    touch "/dev/$node"
    mount --bind "$stage/$node" "/dev/$node"
  done
  for dir in pts shm; do
    mkdir "/dev/$dir"
    mount --rbind "$stage/$dir" "/dev/$dir"
  done
  ln -s /proc/self/fd /dev/fd
  ln -s /proc/self/fd/0 /dev/stdin
  ln -s /proc/self/fd/1 /dev/stdout
  ln -s /proc/self/fd/2 /dev/stderr
  umount -l "$stage"
  rmdir "$stage"
fi

if [ "${1:-}" = --tool ]; then
  shift
  tool=$1
  shift
  case "$tool" in
    wine | wineboot | wineserver) exec "$tool" "$@" ;;
    reg) exec wine reg "$@" ;;
    *) echo "wine-run.sh: unknown tool $tool" >&2; exit 2 ;;
  esac
fi
exec wine "$@"
