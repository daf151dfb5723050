#!/usr/bin/env bash
# Runs a checker and passes only when it succeeds and says nothing at all:
# desktop-file-validate, for one, reports hints and still exits with 0.
set -uo pipefail
out=$("$@" 2>&1)
rc=$?
if [ "$rc" -ne 0 ] || [ -n "$out" ]; then
  echo "$*: exit status $rc"
  echo "$out"
  exit 1
fi
