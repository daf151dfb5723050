#!/usr/bin/env bash
# Private Wine prefixes for the Windows build's tests, with no COM port but
# the pseudo-terminals a test maps.
#
#   scripts/wine-prefix.sh create DIR   a new prefix in DIR (which must not exist)
#   scripts/wine-prefix.sh check DIR    fails unless every COM port of DIR leads
#                                       to a pseudo-terminal (/dev/pts/N)
#   scripts/wine-prefix.sh sync DIR     writes DIR's COM links into Wine's port
#                                       table; only while no wineserver runs
#   scripts/wine-prefix.sh running DIR  succeeds when a wineserver has DIR open
#   scripts/wine-prefix.sh stop DIR     ends DIR's wineserver and waits until
#                                       it is gone (its registry saved)
#
# Mapping a port: a link DIR/dosdevices/comN -> /dev/pts/M (made by the test,
# or by fgen-sim --link) before the prefix's wineserver starts. Wine lists
# under HKLM\HARDWARE\DEVICEMAP\SERIALCOMM only the ports of its own table
# (HKLM\Software\Wine\Ports) and of the devices it finds, and it rewrites the
# links from that table when it starts; so scripts/wine-run.sh, when it is
# about to start the wineserver, makes the table say exactly what the links
# say (sync). A link removed is a port gone at the next start.
#
# Wine finds the machine's serial devices itself (a new prefix maps COM1 to
# /dev/ttyS0, which may be the console). Every Wine process here runs through
# scripts/wine-run.sh, whose /dev has no such device; create also removes any
# COM link it finds, and check fails the run if one leads anywhere else.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "usage: $0 create|check|sync|running|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
command=$1
prefix=$(realpath -m "$2")

# The COM links of the prefix that do not lead to a pseudo-terminal.
foreign_links() {
  local link target
  for link in "$prefix"/dosdevices/com*; do
    [ -L "$link" ] || [ -e "$link" ] || continue
    target=$(readlink "$link" || true)
    if ! [[ "$target" =~ ^/dev/pts/[0-9]+$ ]]; then
      echo "$(basename "$link") -> $target"
    fi
  done
}

# Wine's port table, rewritten from the links (the registry file is edited
# while no wineserver has it loaded).
sync_table() {
  python3 - "$prefix" <<'PY'
import os, re, sys
prefix = sys.argv[1]
reg = os.path.join(prefix, "system.reg")
ports = []
for name in os.listdir(os.path.join(prefix, "dosdevices")):
    m = re.fullmatch(r"com([0-9]+)", name)
    if not m:
        continue
    target = os.readlink(os.path.join(prefix, "dosdevices", name))
    if re.fullmatch(r"/dev/pts/[0-9]+", target):
        ports.append((int(m.group(1)), target))
ports.sort()
values = [f'"COM{n}"="{target}"\n' for n, target in ports]
lines = open(reg, encoding="utf-8").readlines()
out, i, found = [], 0, False
while i < len(lines):
    line = lines[i]
    out.append(line)
    i += 1
    if line.startswith("[Software\\\\Wine\\\\Ports]"):
        found = True
        while i < len(lines) and lines[i].startswith("#"):
            out.append(lines[i])
            i += 1
        while i < len(lines) and lines[i].strip():
            i += 1
        out.extend(values)
if not found:
    out.extend(["\n", "[Software\\\\Wine\\\\Ports] 0\n"] + values)
tmp = reg + ".fgen-tmp"
with open(tmp, "w", encoding="utf-8") as f:
    f.writelines(out)
os.replace(tmp, reg)
PY
}

# The values of Wine's port table that do not name a pseudo-terminal.
foreign_table_entries() {
  [ -f "$prefix/system.reg" ] || return 0
  awk '/^\[Software\\\\Wine\\\\Ports\]/ {in_ports = 1; next}
       /^\[/ {in_ports = 0}
       in_ports && /^"/ && $0 !~ /^"COM[0-9]+"="\/dev\/pts\/[0-9]+"$/ {print}' "$prefix/system.reg"
}

# Whether a wineserver has the prefix open: it holds a lock in its folder.
# Upstream Wine keeps that folder under /tmp/.wine-UID; Debian's makes a
# fresh one with mkdtemp (TMPDIR/wine-XXXXXX) and writes its name into the
# prefix's "wineserver" file, so both places are looked at.
running() {
  python3 - "$prefix" <<'PY'
import fcntl, os, struct, sys
prefix = sys.argv[1]
st = os.stat(prefix)
server = f"server-{st.st_dev:x}-{st.st_ino:x}"
bases = [f"/tmp/.wine-{os.getuid()}"]
try:
    name = open(os.path.join(prefix, "wineserver"), encoding="utf-8").read().strip()
    if name and "/" not in name:
        bases.append(os.path.join(os.environ.get("TMPDIR") or "/tmp", name))
except OSError:
    pass
for base in bases:
    try:
        fd = os.open(os.path.join(base, server, "lock"), os.O_RDWR)
    except OSError:
        continue
    probe = struct.pack("@hhqqi4x", fcntl.F_WRLCK, 0, 0, 0, 0)
    kind = struct.unpack("@hhqqi4x", fcntl.fcntl(fd, fcntl.F_GETLK, probe))[0]
    if kind != fcntl.F_UNLCK:
        sys.exit(0)
sys.exit(1)
PY
}

case "$command" in
  create)
    if [ -e "$prefix" ]; then
      echo "wine-prefix.sh: $prefix exists already" >&2
      exit 1
    fi
    mkdir -p "$(dirname "$prefix")"
    export WINEPREFIX="$prefix" FGEN_WINE_PREFIX_READY=1
    "$here/wine-run.sh" --tool wineboot -i >/dev/null 2>&1 || true
    "$here/wine-run.sh" --tool wineserver -w
    [ -f "$prefix/system.reg" ] || { echo "wine-prefix.sh: wineboot made no prefix in $prefix" >&2; exit 1; }
    # Whatever Wine mapped on its own goes, before any program of ours runs.
    rm -f "$prefix"/dosdevices/com*
    sync_table
    "$here/wine-prefix.sh" check "$prefix"
    ;;
  check)
    [ -d "$prefix/dosdevices" ] || { echo "wine-prefix.sh: $prefix is no Wine prefix" >&2; exit 1; }
    bad=$(foreign_links; foreign_table_entries)
    if [ -n "$bad" ]; then
      echo "wine-prefix.sh: $prefix maps a COM port to something other than a pseudo-terminal:" >&2
      echo "$bad" >&2
      exit 1
    fi
    ;;
  sync)
    sync_table
    ;;
  running)
    running
    ;;
  stop)
    [ -d "$prefix" ] || exit 0
    if running; then
      WINEPREFIX="$prefix" FGEN_WINE_PREFIX_READY=1 "$here/wine-run.sh" --tool wineserver -k || true
    fi
    for _ in $(seq 100); do
      running || exit 0
      sleep 0.1
    done
    echo "wine-prefix.sh: the wineserver of $prefix did not end" >&2
    exit 1
    ;;
  *) usage ;;
esac
