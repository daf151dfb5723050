#!/usr/bin/env bash
# The fgen-scpi@.service template as it is installed: systemd-analyze verify
# passes on an instance of it (with the program at the path the build has),
# and its offline security review rates it hardened ("OK", exposure at most
# 2.5 of 10).
#   systemd_unit_test.sh UNIT_FILE FGEN_SCPI
set -uo pipefail
unit=$1 program=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
installed=$(sed -n 's|^ExecStart=\([^ ]*\) .*|\1|p' "$unit")
[ -n "$installed" ] || { echo "no ExecStart in $unit"; exit 1; }
sed "s|^ExecStart=$installed |ExecStart=$program |" "$unit" > "$dir/fgen-scpi@.service"
ln -s fgen-scpi@.service "$dir/fgen-scpi@ttyFGEN0.service"
# The manual page is not installed here; everything else is checked.
systemd-analyze verify --man=no "$dir/fgen-scpi@ttyFGEN0.service" || { echo "systemd-analyze verify failed"; exit 1; }
review=$(systemd-analyze security --offline=true "$dir/fgen-scpi@ttyFGEN0.service" 2>&1)
level=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$review")
[ -n "$level" ] || { echo "no exposure level in:"; echo "$review"; exit 1; }
awk -v l="$level" 'BEGIN { exit !(l <= 2.5) }' || { echo "exposure $level, above 2.5:"; echo "$review"; exit 1; }
echo "verified; exposure level $level"
