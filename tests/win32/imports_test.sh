#!/bin/sh
# The Windows programs need no DLL beyond those of Windows itself: none of
# MinGW's runtime (libstdc++, libgcc, libwinpthread: lib*.dll) is imported.
# usage: imports_test.sh OBJDUMP PROGRAM.exe...
set -eu
objdump=$1
shift
status=0
for exe in "$@"; do
  dlls=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
  if [ -z "$dlls" ]; then
    echo "FAIL: $exe: no imports found" >&2
    status=1
  fi
  for dll in $dlls; do
    case "$dll" in
      lib*.dll | LIB*.DLL) echo "FAIL: $exe imports $dll" >&2; status=1 ;;
    esac
  done
  echo "$(basename "$exe"):" $dlls
done
exit $status
