#!/usr/bin/env bash
# PROGRAM --version prints "NAME VERSION" and nothing else, and exits with 0.
set -uo pipefail
program=$1 name=$2 version=$3
out=$("$program" --version 2>&1)
rc=$?
[ "$rc" -eq 0 ] || { echo "exit status $rc"; echo "$out"; exit 1; }
[ "$out" = "$name $version" ] || { echo "expected \"$name $version\", got \"$out\""; exit 1; }
