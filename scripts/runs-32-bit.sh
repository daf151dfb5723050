#!/usr/bin/env bash
# Succeeds when this machine's kernel runs 32-bit x86 programs (the 32-bit
# Windows programs' tests need them, through 32-bit Wine); fails where it
# refuses them ("Exec format error") or this is no x86 machine.
#
# The program tried is the smallest i386 Linux program there is, written out
# here so that no 32-bit compiler is needed: it only exits with status 0
# (movl $1, %eax; xorl %ebx, %ebx; int $0x80).
set -euo pipefail
program=$(mktemp /tmp/fgen-i386.XXXXXX)
trap 'rm -f "$program"' EXIT
base64 -d >"$program" <<'ELF'
f0VMRgEBAQAAAAAAAAAAAAIAAwABAAAAVIAECDQAAABwAAAAAAAAADQAIAABACgAAwACAAEAAABU
AAAAVIAECFSABAgJAAAACQAAAAUAAAABAAAAuAEAAAAx282AAC5zaHN0cnRhYgAudGV4dAAAAAAA
AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAALAAAAAQAAAAYAAABUgAQIVAAA
AAkAAAAAAAAAAAAAAAEAAAAAAAAAAQAAAAMAAAAAAAAAAAAAAF0AAAARAAAAAAAAAAAAAAABAAAA
AAAAAA==
ELF
chmod +x "$program"
"$program" 2>/dev/null
