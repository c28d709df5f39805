#!/usr/bin/env bash
# The programs are built hardened as Debian builds packages: position-independent, full RELRO
# (a read-only relocation segment, bound at start), a stack protector and fortified library calls.
#   hardening_test.sh PROGRAM...
set -euo pipefail
fail() { echo "hardening_test.sh: FAIL: $*" >&2; exit 1; }
[ $# -gt 0 ] || fail "no program given"
for program in "$@"; do
  name=$(basename "$program")
  readelf --file-header --wide "$program" | grep -Eq 'Type: +DYN' ||
    fail "$name is not position-independent"
  readelf --program-headers --wide "$program" | grep -q 'GNU_RELRO' ||
    fail "$name has no RELRO segment"
  readelf --dynamic --wide "$program" | grep -Eq '\(BIND_NOW\)|\(FLAGS_1\).*NOW' ||
    fail "$name is not bound at start (-z now)"
  symbols=$(nm -D "$program")
  grep -Eq ' U __stack_chk_fail(@|$)' <<<"$symbols" || fail "$name has no stack protector"
  grep -Eq ' U __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "$name calls no fortified function"
done
echo "hardening_test.sh: $# programs OK"
