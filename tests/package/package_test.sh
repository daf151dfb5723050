#!/usr/bin/env bash
# The Debian package as CPack builds it from a finished build: it holds the
# programs, the desktop entry, the icons, the metadata, the manual pages and
# the licence in their places, depends on the shared libraries the programs
# use, and the unpacked panel starts and shows its window.
#
# usage: package_test.sh BUILD_DIR SOURCE_DIR APP_ID VERSION SMOKE_TEST
# CPack writes its work and the package into a folder of this test's own, so
# nothing is written into the build folder that other tests read.
set -euo pipefail
build=$1 source=$2 id=$3 version=$4 smoke=$5

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  exit 1
fi
debs=("$tmp"/out/fgen-panel_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "no single package in:"; ls -R "$tmp/out"; exit 1; }
deb=${debs[0]}
root="$tmp/root"
dpkg-deb -x "$deb" "$root"

fail=0
expect() {
  [ -s "$root/$1" ] || { echo "missing from the package: $1"; fail=1; }
}
# One program per manual page in data/man/.
programs=()
for page in "$source"/data/man/*.1; do
  name=$(basename "$page" .1)
  programs+=("$name")
  expect "usr/bin/$name"
  expect "usr/share/man/man1/$name.1.gz"
  [ -x "$root/usr/bin/$name" ] || { echo "usr/bin/$name is not executable"; fail=1; }
  # Compressed as Debian wants: a valid gzip stream holding the finished page.
  zcat "$root/usr/share/man/man1/$name.1.gz" 2>/dev/null | grep -q "^\.TH .*$version" ||
    { echo "usr/share/man/man1/$name.1.gz is no finished page of version $version"; fail=1; }
done
expect "usr/share/applications/$id.desktop"
expect "usr/share/metainfo/$id.metainfo.xml"
for n in 16 22 24 32 48 64 128 256; do
  expect "usr/share/icons/hicolor/${n}x${n}/apps/$id.png"
done
expect "usr/share/icons/hicolor/scalable/apps/$id.svg"
# fgen-scpi's service template, running the packaged program.
expect "usr/lib/systemd/system/fgen-scpi@.service"
grep -qx 'ExecStart=/usr/bin/fgen-scpi /dev/%I $FGEN_SCPI_OPTIONS' "$root/usr/lib/systemd/system/fgen-scpi@.service" 2>/dev/null ||
  { echo "usr/lib/systemd/system/fgen-scpi@.service does not run /usr/bin/fgen-scpi"; fail=1; }
# The licence, in Debian's machine-readable copyright format.
copyright="$root/usr/share/doc/fgen-panel/copyright"
expect "usr/share/doc/fgen-panel/copyright"
if [ -s "$copyright" ]; then
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
    grep -qx 'License: MIT' "$copyright" && grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
    { echo "usr/share/doc/fgen-panel/copyright is not the MIT licence in Debian's copyright format:"; cat "$copyright"; fail=1; }
fi

# Dependencies found from the shared libraries, not written by hand: at least
# those of a Qt Widgets program, and fgen-scpi's RPC and HTTP libraries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libtirpc3 libmicrohttpd12 libavahi-client3; do
  grep -q "\\b$lib\\b" <<<"$depends" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "package version $(dpkg-deb -f "$deb" Version)"; fail=1; }
[ "$fail" -eq 0 ] || exit 1

# The unpacked programs run: each answers --version (no display needed), and
# the panel shows its window.
for name in "${programs[@]}"; do
  out=$(env -u DISPLAY "$root/usr/bin/$name" --version 2>&1) || { echo "$name --version failed: $out"; exit 1; }
  [ "$out" = "$name $version" ] || { echo "$name --version says \"$out\""; exit 1; }
done
"$smoke" "$root/usr/bin/fgen-panel"
