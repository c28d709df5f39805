#!/usr/bin/env bash
# scripts/install-deps.sh checks before it installs: with everything present it needs no root
# and calls no apt-get; with a package missing a normal user is told the command to run, and
# root gets it installed. The test set adds to the runtime set and never holds a mail transport.
# dpkg-query, id and apt-get are stand-ins on PATH.
#   install_deps_test.sh SCRIPT
set -uo pipefail
script=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT

# dpkg-query notes each package asked about, and reports every one installed except those
# listed in $fake/missing.
cat >"$fake/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
echo "$last" >>"$FAKE/asked"
grep -qx "$last" "$FAKE/missing" 2>/dev/null && exit 1
printf 'install ok installed'
STUB
printf '#!/bin/sh\necho "${FAKE_UID:-1000}"\n' >"$fake/id"
printf '#!/bin/sh\necho "$*" >>"$FAKE/apt-get.calls"\n' >"$fake/apt-get"
chmod +x "$fake"/*
export FAKE=$fake PATH="$fake:$PATH"

run() { bash "$script" "$@" 2>"$fake/stderr"; }
listed() {  # the packages a set asks about
  rm -f "$FAKE/asked"
  bash "$script" "$@" >/dev/null 2>&1
  cat "$FAKE/asked"
}

: >"$fake/missing"
run || fail "everything present: exit $? ($(cat "$fake/stderr"))"
run --tests || fail "everything present (--tests): exit $?"
[ ! -e "$fake/apt-get.calls" ] || fail "apt-get called with everything present"

echo msmtp >"$fake/missing"
run >/dev/null; [ $? -eq 0 ] || fail "runtime set asks for msmtp"
run --tests; code=$?
[ $code -eq 1 ] || fail "a normal user with msmtp missing: exit $code"
grep -q 'apt-get update && apt-get install -y --no-install-recommends msmtp$' "$fake/stderr" ||
  fail "no command named: $(cat "$fake/stderr")"
[ ! -e "$fake/apt-get.calls" ] || fail "apt-get called by a normal user"

FAKE_UID=0 run --tests || fail "root: exit $?"
grep -q 'install -y -q --no-install-recommends msmtp$' "$fake/apt-get.calls" ||
  fail "root did not install msmtp: $(cat "$fake/apt-get.calls")"

runtime=$(listed)
tests=$(listed --tests)
[ -n "$runtime" ] || fail "no runtime packages asked for"
for p in $runtime; do grep -qx "$p" <<<"$tests" || fail "--tests drops the runtime package $p"; done
for p in googletest msmtp lintian; do
  grep -qx "$p" <<<"$runtime" && fail "$p is in the runtime set"
  grep -qx "$p" <<<"$tests" || fail "$p is not in the test set"
done
for p in msmtp-mta postfix exim4-daemon-light default-mta; do
  grep -qx "$p" <<<"$tests" && fail "a mail transport package is installed: $p"
done
run --bogus; [ $? -eq 2 ] || fail "an unknown option is no usage error"
echo "install-deps OK"
