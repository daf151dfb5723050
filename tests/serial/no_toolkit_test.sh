#!/usr/bin/env bash
# The serial library and fgen-send stand without Qt.
# - A source of the serial library, compiled with that library's own compile
#   command (its include path reaches only the folders of what it links),
#   cannot include a Qt header; the same command compiles one that includes
#   the library's and core's headers, so the refusal is Qt's absence alone.
# - fgen-send loads no Qt library.
#
# usage: no_toolkit_test.sh BUILD_DIR SOURCE_DIR FGEN_SEND
set -euo pipefail
build=$1 source=$2 send=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# The compile command of serial/PortList.cpp, as the build runs it, in a
# form that compiles another source into a file of our own.
command=$(python3 - "$build/compile_commands.json" "$source/serial/PortList.cpp" <<'PY'
import json, os, shlex, sys
entries = json.load(open(sys.argv[1]))
wanted = os.path.realpath(sys.argv[2])
for e in entries:
    if os.path.realpath(os.path.join(e["directory"], e["file"])) == wanted:
        args = e.get("arguments") or shlex.split(e["command"])
        out = []
        skip = False
        for a in args:
            if skip:
                skip = False
                continue
            if a == "-o":
                skip = True
                continue
            if os.path.realpath(os.path.join(e["directory"], a)) == wanted:
                continue
            if a == "-c":
                continue
            out.append(a)
        print(e["directory"])
        print(shlex.join(out))
        break
else:
    sys.exit("serial/PortList.cpp is not in " + sys.argv[1])
PY
)
dir=$(sed -n 1p <<<"$command")
compile=$(sed -n 2p <<<"$command")

probe() { # NAME CONTENT: compiles CONTENT with the serial library's command
  printf '%s\n' "$2" >"$tmp/$1.cpp"
  (cd "$dir" && eval "$compile -fsyntax-only $tmp/$1.cpp") >"$tmp/$1.log" 2>&1
}

if ! probe own '#include "serial/ComPort.h"
#include "serial/EComPort.h"
#include "serial/PortList.h"
#include "core/FrequencyCommand.h"
int main() { return 0; }'; then
  echo "the serial library's own headers do not compile with its command:"; cat "$tmp/own.log"; fail=1
fi
if probe qt '#include "serial/ComPort.h"
#include <QString>
int main() { return QString().size(); }'; then
  echo "a Qt header compiles in the serial library: its include path reaches Qt"; fail=1
fi

if ldd "$send" | grep -i 'libQt'; then
  echo "fgen-send loads Qt (above)"; fail=1
fi
ldd "$send" >/dev/null || { echo "ldd cannot read $send"; fail=1; }
exit $fail
