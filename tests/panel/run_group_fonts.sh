#!/usr/bin/env bash
# Runs a program where the only fonts are those of the `run` group of
# scripts/install-deps.sh, as on a fresh machine that scripts/run.sh set up:
# in a private mount namespace whose font folders hold only the font files of
# that group's packages, with no font cache and an empty home.
#
#   run_group_fonts.sh [--without PACKAGE] PROGRAM [ARGUMENT...]
#
# --without leaves one of the group's packages out too (fonts-wine: the face
# a machine without Wine's fonts gives the window). Exits 77 (skipped) where
# no mount namespace can be made or a package of the group is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ "${FGEN_FONTS_INSIDE:-}" != 1 ]; then
  without=""
  if [ "${1:-}" = --without ]; then
    without=$2
    shift 2
  fi
  [ $# -ge 1 ] || { echo "usage: $0 [--without PACKAGE] PROGRAM [ARGUMENT...]" >&2; exit 2; }
  # The font files of the group's packages, where dpkg put them.
  files=$(mktemp /tmp/fgen-run-fonts.XXXXXX)
  trap 'rm -f "$files"' EXIT
  for package in $("$root/scripts/install-deps.sh" --list run); do
    [ "$package" = "$without" ] && continue
    listed=$(dpkg -L "$package" 2>/dev/null) || { echo "run_group_fonts.sh: $package is not installed" >&2; exit 77; }
    grep -E '^/usr/share/(fonts|wine/fonts)/.+\.(ttf|otf|ttc|pfb|fon|pcf\.gz)$' <<<"$listed" >>"$files" || true
  done
  for kind in -m -Urm; do
    if unshare "$kind" --propagation private true 2>/dev/null; then
      FGEN_FONTS_INSIDE=1 FGEN_FONT_FILES="$files" unshare "$kind" --propagation private "$0" "$@"
      exit $?
    fi
  done
  echo "run_group_fonts.sh: cannot make a private mount namespace" >&2
  exit 77
fi

# Inside: the font files are copied aside, every folder fontconfig or Qt
# reads fonts or caches from is covered by an empty one, and the files are put
# back where they were.
stage=$(mktemp -d /tmp/fgen-run-fonts.XXXXXX)
while read -r file; do
  mkdir -p "$stage$(dirname "$file")"
  cp -p "$file" "$stage$file"
done <"$FGEN_FONT_FILES"
for folder in /usr/share/fonts /usr/share/wine/fonts /usr/local/share/fonts /var/cache/fontconfig \
  /usr/lib/x86_64-linux-gnu/fonts /usr/share/X11/fonts; do
  [ -d "$folder" ] && mount -t tmpfs -o size=64m fgen-fonts "$folder"
done
[ -d "$stage/usr" ] && cp -a "$stage/usr/." /usr/
rm -rf "$stage"
home=$(mktemp -d /tmp/fgen-run-fonts-home.XXXXXX)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CACHE_HOME=$home/.cache XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config
unset FGEN_FONTS_INSIDE FGEN_FONT_FILES
echo "fonts seen: $(fc-list : family 2>/dev/null | sort -u | paste -sd ';' -)"
"$@"
