#!/usr/bin/env bash
# Builds the Windows programs with MinGW-w64, fgen-panel.exe and fgen-send.exe,
# for x86_64 (build-win64/) and i686 (build-win32/), both static (no DLL
# beside them), and packs each set with LICENSE and README-Windows.txt into
#   build-win64/fgen-panel-windows-x86_64-<version>.zip
#   build-win32/fgen-panel-windows-i686-<version>.zip
# and into an installer of each (NSIS, per user, see scripts/windows-installer.sh):
#   build-win64/fgen-panel-setup-x86_64-<version>.exe
#   build-win32/fgen-panel-setup-i686-<version>.exe
# Installs what is missing first (scripts/install-deps.sh), like the other
# scripts, so that it works on a fresh machine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${FGEN_JOBS:-$(nproc)}

scripts/install-deps.sh windows
programs=(fgen-panel fgen-send)

for arch in x86_64 i686; do
  case $arch in
    x86_64) preset=win64 ;;
    i686) preset=win32 ;;
  esac
  build=$root/build-$preset
  # A tree that is there keeps its settings (the tests' trees have them on).
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake "$build" >/dev/null
  else
    cmake --preset "$preset" >/dev/null
  fi
  cmake --build --preset "$preset" -j"$jobs" --target "${programs[@]}"
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
  name=fgen-panel-windows-$arch-$version
  stage=$build/$name
  rm -rf "$stage" "$stage.zip"
  mkdir -p "$stage"
  for program in "${programs[@]}"; do
    # Wherever its folder's CMake puts it: there is one of each.
    mapfile -t found < <(find "$build" -name "$program.exe" -not -path "$stage/*")
    if [ ${#found[@]} -ne 1 ]; then
      echo "build-windows.sh: expected one $program.exe in $build, found ${#found[@]}" >&2
      exit 1
    fi
    exe=${found[0]}
    cp "$exe" "$stage/"
  done
  # Windows line ends for the texts, so that Notepad shows them as lines.
  sed 's/$/\r/' LICENSE >"$stage/LICENSE"
  sed 's/$/\r/' data/windows/README-Windows.txt >"$stage/README-Windows.txt"
  (cd "$build" && zip -q -X -r "$name.zip" "$name")
  # The installer, from the same files, with the knob icon the build drew.
  setup=$build/fgen-panel-setup-$arch-$version.exe
  scripts/windows-installer.sh "$stage" "$arch" "$version" "$build/win32/fgen-panel.ico" "$setup"
  rm -rf "$stage"
  echo "$build/$name.zip"
  echo "$setup"
done
