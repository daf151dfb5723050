#!/usr/bin/env bash
# A manual page renders as man shows it, with every groff warning enabled,
# without a single warning, and has the sections a reader looks for.
set -euo pipefail
page=$1
err=$(mktemp)
trap 'rm -f "$err"' EXIT
text=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$err")
if [ -s "$err" ]; then
  echo "warnings from $page:"
  cat "$err"
  exit 1
fi
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" "SEE ALSO"; do
  grep -q "^$section\$" <<<"$text" || { echo "$page has no $section section"; exit 1; }
done
# The version is filled in at configure time.
if grep -q "@[A-Z_]*@" <<<"$text"; then
  echo "$page has an unfilled placeholder"
  exit 1
fi
