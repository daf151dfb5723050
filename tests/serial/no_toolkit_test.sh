#!/usr/bin/env bash
# A library stands without Qt, and so does a program built on it.
# - A source of the library, compiled with that library's own compile
#   command (its include path reaches only the folders of what it links),
#   cannot include a Qt header; the same command compiles one that includes
#   the library's own headers, so the refusal is Qt's absence alone.
# - The program, if one is named, loads no Qt library.
#
# usage: no_toolkit_test.sh BUILD_DIR SOURCE_DIR UNIT HEADERS [PROGRAM]
#   UNIT: one source of the library, relative to SOURCE_DIR
#   HEADERS: the library's headers, space-separated, as sources include them
set -euo pipefail
build=$1 source=$2 unit=$3 headers=$4 send=${5:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

# The compile command of serial/PortList.cpp, as the build runs it, in a
# form that compiles another source into a file of our own.
command=$(python3 - "$build/compile_commands.json" "$source/$unit" <<'PY'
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
    sys.exit(sys.argv[2] + " is not in " + sys.argv[1])
PY
)
dir=$(sed -n 1p <<<"$command")
compile=$(sed -n 2p <<<"$command")

probe() { # NAME CONTENT: compiles CONTENT with the library's command
  printf '%s\n' "$2" >"$tmp/$1.cpp"
  (cd "$dir" && eval "$compile -fsyntax-only $tmp/$1.cpp") >"$tmp/$1.log" 2>&1
}

includes=""
for h in $headers; do includes+="#include \"$h\""$'\n'; done
first=${headers%% *}
if ! probe own "${includes}int main() { return 0; }"; then
  echo "the library's own headers do not compile with its command:"; cat "$tmp/own.log"; fail=1
fi
if probe qt "#include \"$first\"
#include <QString>
int main() { return QString().size(); }"; then
  echo "a Qt header compiles in the library of $unit: its include path reaches Qt"; fail=1
fi

if [[ -n $send ]]; then
  if ldd "$send" | grep -i 'libQt'; then
    echo "$send loads Qt (above)"; fail=1
  fi
  ldd "$send" >/dev/null || { echo "ldd cannot read $send"; fail=1; }
fi
exit $fail
