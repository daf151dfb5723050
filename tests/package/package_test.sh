#!/usr/bin/env bash
# The Debian packages as CPack builds them from a finished build:
#   fgen-tools  fgen-scpi, fgen-send, fgen-sim, their manual pages,
#               fgen-scpi's service and its settings (a conffile), with
#               maintainer scripts that set the service up; no graphical
#               library among its dependencies, however deep
#   fgen-panel  the panel, its desktop entry, icons, metadata and manual page
# Between them they hold everything `cmake --install` installs, each file
# once. Each carries the licence and the changelog; lintian finds no error
# and no warning in either; the unpacked programs answer --version and the
# unpacked panel shows its window.
#
# usage: package_test.sh BUILD_DIR SOURCE_DIR APP_ID VERSION SMOKE_TEST
# CPack writes its work and the packages into a folder of this test's own,
# so nothing is written into the build folder that other tests read.
set -euo pipefail
build=$1 source=$2 id=$3 version=$4 smoke=$5
command -v lintian >/dev/null || { echo "lintian is not installed (scripts/install-deps.sh test)"; exit 1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
if ! (cd "$build" && cpack -G DEB -B "$tmp/out") >"$tmp/cpack.log" 2>&1; then
  cat "$tmp/cpack.log"
  exit 1
fi
built=$(cd "$tmp/out" && ls -- *.deb | sort | tr '\n' ' ')
arch=$(dpkg --print-architecture)
[ "$built" = "fgen-panel_${version}_$arch.deb fgen-tools_${version}_$arch.deb " ] ||
  { echo "expected fgen-panel and fgen-tools $version, CPack made: $built"; exit 1; }
declare -A deb root
for package in fgen-tools fgen-panel; do
  deb[$package]=$tmp/out/${package}_${version}_$arch.deb
  root[$package]=$tmp/$package
  dpkg-deb -x "${deb[$package]}" "${root[$package]}"
  dpkg-deb -e "${deb[$package]}" "$tmp/$package.control"
done
tools=${root[fgen-tools]} panel=${root[fgen-panel]}

fail=0
problem() { echo "$*"; fail=1; }
expect() {  # PACKAGE FILE...
  local package=$1 file
  shift
  for file in "$@"; do
    [ -s "${root[$package]}/$file" ] || problem "missing from $package: $file"
  done
}

# Everything installed is in one package and one only: a file left out of
# both parts of the install would be in neither, one in both would keep the
# two from being installed together.
DESTDIR="$tmp/installed" cmake --install "$build" --prefix /usr >/dev/null
files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | sort); }
files "$tmp/installed" >"$tmp/installed.list"
files "$tools" >"$tmp/tools.list"
files "$panel" >"$tmp/panel.list"
both=$(comm -12 "$tmp/tools.list" "$tmp/panel.list")
[ -z "$both" ] || problem "in both packages: $both"
missing=$(sort -u "$tmp/tools.list" "$tmp/panel.list" | comm -23 "$tmp/installed.list" -)
[ -z "$missing" ] || problem "installed, but in no package: $missing"

# The programs, each in its package, each with its manual page; every page
# in data/man/ is a program's.
declare -A home=([fgen-scpi]=fgen-tools [fgen-send]=fgen-tools [fgen-sim]=fgen-tools [fgen-panel]=fgen-panel)
programs=()
for page in "$source"/data/man/*.1; do
  name=$(basename "$page" .1)
  package=${home[$name]:-}
  [ -n "$package" ] || { problem "data/man/$name.1: no package is expected to hold $name"; continue; }
  programs+=("${root[$package]}/usr/bin/$name")
  expect "$package" "usr/bin/$name" "usr/share/man/man1/$name.1.gz"
  [ -x "${root[$package]}/usr/bin/$name" ] || problem "usr/bin/$name in $package is not executable"
  # Compressed as Debian wants: a valid gzip stream holding the finished page.
  zcat "${root[$package]}/usr/share/man/man1/$name.1.gz" 2>/dev/null | grep -q "^\.TH .*$version" ||
    problem "usr/share/man/man1/$name.1.gz is no finished page of version $version"
done
[ ${#programs[@]} -eq ${#home[@]} ] || problem "data/man/ has pages for ${#programs[@]} of the ${#home[@]} programs"

expect fgen-panel "usr/share/applications/$id.desktop" "usr/share/metainfo/$id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg"
for n in 16 22 24 32 48 64 128 256; do
  expect fgen-panel "usr/share/icons/hicolor/${n}x${n}/apps/$id.png"
done

# The licence in Debian's machine-readable copyright format, and the
# changelog, of this version, in each package.
for package in fgen-tools fgen-panel; do
  doc=usr/share/doc/$package
  expect "$package" "$doc/copyright" "$doc/changelog.gz"
  copyright=${root[$package]}/$doc/copyright
  if [ -s "$copyright" ]; then
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" &&
      grep -qx 'License: MIT' "$copyright" && grep -qx ' Permission is hereby granted, free of charge, to any person obtaining a copy' "$copyright" ||
      problem "$doc/copyright is not the MIT licence in Debian's copyright format"
  fi
  changelog=${root[$package]}/$doc/changelog.gz
  if [ -s "$changelog" ]; then
    zcat "$changelog" >"$tmp/changelog" 2>/dev/null || problem "$doc/changelog.gz is no gzip stream"
    logged=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version 2>&1) || true
    [ "$logged" = "$version" ] || problem "$doc/changelog.gz: its latest entry is \"$logged\", not $version"
  fi
  [ "$(dpkg-deb -f "${deb[$package]}" Version)" = "$version" ] ||
    problem "$package's version is $(dpkg-deb -f "${deb[$package]}" Version)"
done
expect fgen-tools usr/share/doc/fgen-tools/README.Debian

# fgen-scpi's service runs the packaged program with the ports and options
# of the settings file the package holds as a conffile; the unit and that
# file pass the service's own test as installed.
unit="$tools/usr/lib/systemd/system/fgen-scpi.service"
expect fgen-tools usr/lib/systemd/system/fgen-scpi.service etc/default/fgen-scpi
grep -qx 'ExecStart=/usr/bin/fgen-scpi $FGEN_SCPI_PORTS $FGEN_SCPI_OPTIONS' "$unit" 2>/dev/null ||
  problem "fgen-scpi.service does not run /usr/bin/fgen-scpi with the ports and options"
grep -qx 'EnvironmentFile=-/etc/default/fgen-scpi' "$unit" 2>/dev/null ||
  problem "fgen-scpi.service does not read /etc/default/fgen-scpi"
[ "$(cat "$tmp/fgen-tools.control/conffiles" 2>/dev/null)" = /etc/default/fgen-scpi ] ||
  problem "fgen-tools's conffiles is not /etc/default/fgen-scpi alone"
if [ -s "$unit" ]; then
  rc=0
  out=$("$source/tests/package/systemd_unit_test.sh" "$unit" "$tools/etc/default/fgen-scpi" "$tools/usr/bin/fgen-scpi" 2>&1) || rc=$?
  [ "$rc" -eq 0 ] || [ "$rc" -eq 77 ] || problem "the packaged service: $out"
fi

# The maintainer scripts, run as dpkg runs them, on the unpacked package
# as the system's root (DPKG_ROOT): neither the machine's systemd nor its
# /etc is touched. A first installation enables the service; an upgrade
# keeps it disabled if the administrator disabled it; a purge takes away
# its links and deb-systemd-helper's record of them.
for script in postinst prerm postrm; do
  [ -x "$tmp/fgen-tools.control/$script" ] && sh -n "$tmp/fgen-tools.control/$script" ||
    problem "fgen-tools has no executable, well-formed $script"
done
wants="$tools/etc/systemd/system/multi-user.target.wants/fgen-scpi.service"
state="$tools/var/lib/systemd/deb-systemd-helper-enabled"
maintainer() {  # SCRIPT ARGUMENT...
  local script=$1
  shift
  DPKG_ROOT="$tools" DPKG_MAINTSCRIPT_PACKAGE=fgen-tools DPKG_MAINTSCRIPT_NAME=$script \
    sh "$tmp/fgen-tools.control/$script" "$@" || problem "$script $* failed"
}
if [ "$fail" -eq 0 ]; then
  maintainer postinst configure
  [ "$(readlink "$wants")" = /usr/lib/systemd/system/fgen-scpi.service ] ||
    problem "postinst configure (installation): fgen-scpi.service not enabled for multi-user.target"
  rm -f "$wants"
  maintainer postinst configure "$version"
  [ ! -e "$wants" ] && [ ! -L "$wants" ] || problem "postinst configure $version (upgrade) enabled a disabled service"
  ln -s /usr/lib/systemd/system/fgen-scpi.service "$wants"
  maintainer prerm remove
  maintainer postrm remove
  rm "$unit"
  maintainer postrm purge
  [ ! -L "$wants" ] || problem "postrm purge left $wants"
  [ -z "$(find "$state" ! -type d 2>/dev/null)" ] || problem "postrm purge left deb-systemd-helper's state: $(find "$state" ! -type d)"
fi

# Dependencies found from the shared libraries, not written by hand. The
# headless package: fgen-scpi's Qt Core and Network, RPC and HTTP libraries,
# and nothing of a display, not even through what it depends on.
depends=$(dpkg-deb -f "${deb[fgen-tools]}" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6network6 libtirpc3 libmicrohttpd12 libavahi-client3; do
  grep -q "\\b$lib\\b" <<<"$depends" || problem "fgen-tools's Depends lacks $lib: $depends"
done
graphical='^(libqt6gui6|libqt6widgets6|libgl1|libegl1|libgles2|libopengl0|libglx0|libgbm1|libdrm2|libllvm.*|.*mesa.*|libx11-6|libxcb1|libwayland-.*|fonts-.*)$'
names=$(sed 's/([^)]*)//g; s/|/,/g; s/,/\n/g' <<<"$depends" | tr -d ' ')
# apt-cache lists every package it reaches on a line of its own (virtual
# ones in <>, other architectures' with their :arch).
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
            --no-enhances $names 2>/dev/null | grep -v '^ ' | tr -d '<>' | sed 's/:.*//' | sort -u || true)
shown=$(grep -E "$graphical" <<<"$names"$'\n'"$closure" | sort -u | tr '\n' ' ' || true)
[ -z "$shown" ] || problem "fgen-tools depends on what a display needs: $shown"
[ -n "$closure" ] || echo "note: apt-cache knows none of fgen-tools's dependencies; only the direct ones are checked"
# The panel: a Qt Widgets program, with the fonts of its face, and the
# tools recommended at the same version.
depends=$(dpkg-deb -f "${deb[fgen-panel]}" Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 fonts-wine; do
  grep -q "\\b$lib\\b" <<<"$depends" || problem "fgen-panel's Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "${deb[fgen-panel]}" Recommends)" = "fgen-tools (= $version)" ] ||
  problem "fgen-panel recommends \"$(dpkg-deb -f "${deb[fgen-panel]}" Recommends)\", not fgen-tools (= $version)"

# lintian: not one error or warning in either package.
lint=$(lintian --fail-on error,warning "${deb[@]}" 2>&1) && ! grep -qE '^[EW]: ' <<<"$lint" ||
  problem "lintian:"$'\n'"$lint"
[ "$fail" -eq 0 ] || exit 1

# The unpacked programs run: each answers --version (no display needed), and
# the panel shows its window.
for program in "${programs[@]}"; do
  name=$(basename "$program")
  out=$(env -u DISPLAY "$program" --version 2>&1) || { echo "$name --version failed: $out"; exit 1; }
  [ "$out" = "$name $version" ] || { echo "$name --version says \"$out\""; exit 1; }
done
"$smoke" "$panel/usr/bin/fgen-panel"
