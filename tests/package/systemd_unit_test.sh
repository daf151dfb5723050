#!/usr/bin/env bash
# fgen-scpi.service as it is installed, and the settings file it reads:
# - systemd-analyze verify passes (with the program at the path the build
#   has), and its offline security review rates it hardened ("OK", exposure
#   at most 2.0 of 10);
# - its start condition skips the start (status 1..254, which systemd takes
#   for "condition not met", not a failure) while no port is named, as in
#   the settings file shipped, and lets it start for each of the file's
#   commented examples.
#   systemd_unit_test.sh UNIT_FILE SETTINGS_FILE FGEN_SCPI
set -uo pipefail
unit=$1 settings=$2 program=$3
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is not installed"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail=0

installed=$(sed -n 's|^ExecStart=\([^ ]*\) .*|\1|p' "$unit")
[ -n "$installed" ] || { echo "no ExecStart in $unit"; exit 1; }
sed "s|^ExecStart=$installed |ExecStart=$program |" "$unit" > "$dir/fgen-scpi.service"
# The manual page is not installed here; everything else is checked.
systemd-analyze verify --man=no "$dir/fgen-scpi.service" || { echo "systemd-analyze verify failed"; exit 1; }
review=$(systemd-analyze security --offline=true "$dir/fgen-scpi.service" 2>&1)
level=$(sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p' <<<"$review")
[ -n "$level" ] || { echo "no exposure level in:"; echo "$review"; exit 1; }
awk -v l="$level" 'BEGIN { exit !(l <= 2.0) }' || { echo "exposure $level, above 2.0:"; echo "$review"; fail=1; }

# The condition as systemd runs it: "$$" in a unit is one "$", and the
# single-quoted argument is one word, as for the shell.
condition=$(sed -n 's/^ExecCondition=//p' "$unit")
[ -n "$condition" ] || { echo "no ExecCondition in $unit"; exit 1; }
condition=${condition//\$\$/\$}
# check WHAT PORTS EXPECTED: the condition with FGEN_SCPI_PORTS set to PORTS
# (unset for "-") passes (start) or fails within 1..254 (skip).
check() {
  local what=$1 ports=$2 expected=$3 status
  if [ "$ports" = "-" ]; then
    env -i PATH=/usr/bin:/bin bash -c "eval \"\$1\"" _ "$condition"
  else
    env -i PATH=/usr/bin:/bin FGEN_SCPI_PORTS="$ports" bash -c "eval \"\$1\"" _ "$condition"
  fi
  status=$?
  case $expected in
    start) [ "$status" -eq 0 ] ;;
    skip) [ "$status" -ge 1 ] && [ "$status" -le 254 ] ;;
  esac || { echo "$what (FGEN_SCPI_PORTS=\"$ports\"): status $status, expected $expected"; fail=1; }
}
check "not set" - skip
check "empty" "" skip
check "blanks" "   " skip
check "a tab" "$(printf '\t')" skip
check "one port" /dev/ttyUSB0 start
check "two ports" "ttyUSB0 /dev/serial/by-id/usb-x-if00-port0" start

# The settings file is read as systemd reads it; its assignments are plain
# enough to be read by the shell as well.
read_ports() {
  env -i bash -c 'set -a; . "$1"; printf %s "${FGEN_SCPI_PORTS-}"' _ "$1"
}
check "the settings file as shipped" "$(read_ports "$settings")" skip
examples=0
while IFS= read -r line; do
  examples=$((examples + 1))
  printf '%s\n' "$line" > "$dir/example"
  check "the example $line" "$(read_ports "$dir/example")" start
done < <(sed -n 's/^#\(FGEN_SCPI_PORTS=.*\)/\1/p' "$settings")
[ "$examples" -gt 0 ] || { echo "$settings has no example of FGEN_SCPI_PORTS"; fail=1; }

[ "$fail" -eq 0 ] || exit 1
echo "verified; exposure level $level"
