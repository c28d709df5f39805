#!/usr/bin/env bash
# Installs the build into a scratch prefix as `cmake --install` does for a user, and checks what
# a user gets: the programs on PATH, the mail host off PATH in libexec and found there by the
# program, a user unit that starts the installed zentrova-cli (checked by systemd-analyze where
# systemd is present), and the manual pages, the completion, the docs and the user guide with
# their pictures.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/zentrova-cli libexec/zentrova/zentrova-mailhost share/systemd/user/zentrova.service \
    share/man/man1/zentrova-cli.1.gz share/man/man1/zentrova-mailhost.1.gz \
    share/bash-completion/completions/zentrova-cli share/doc/zentrova/README.md \
    share/doc/zentrova/docs/screenshots/main-window.png share/doc/zentrova/copyright \
    share/doc/zentrova/docs/guide/index.html; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
[ ! -e "$prefix/bin/zentrova-mailhost" ] || fail "the mail host is on PATH"

# Every picture the installed README links is installed beside it.
grep -o '](docs/screenshots/[^)]*)' "$prefix/share/doc/zentrova/README.md" | tr -d '()]' |
  while read -r picture; do
    [ -e "$prefix/share/doc/zentrova/$picture" ] || fail "README links a missing $picture"
  done
# The guide that the help command opens finds its pictures where they were installed.
guide_dir="$prefix/share/doc/zentrova/docs/guide"
pictures=$(grep -o 'src="[^"]*"' "$guide_dir/index.html" | sed 's/^src="//; s/"$//')
[ -n "$pictures" ] || fail "the installed guide shows no picture"
while read -r picture; do
  [ -e "$guide_dir/$picture" ] || fail "the guide shows a missing $picture"
done <<<"$pictures"

unit="$prefix/share/systemd/user/zentrova.service"
grep -qx "ExecStart=$prefix/bin/zentrova-cli run" "$unit" || fail "ExecStart: $(grep ExecStart= "$unit")"
if command -v systemd-analyze >/dev/null; then
  # Offline: only the unit file and the programs it names are looked at.
  out=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "systemd-analyze verify: $out"
  [ -z "$out" ] || fail "systemd-analyze verify says: $out"
else
  echo "systemd-analyze not present: the unit is not verified"
fi

# The installed program finds the installed mail host: a test mail goes through it to a
# sendmail stand-in that keeps the message.
home=$(mktemp -d -p "$prefix")
mkdir -m 700 "$home/run"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run
# No keyring answers: a bus that does not exist, never the user's own.
export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/no-bus
printf '#!/bin/sh\ncat >"%s/taken.eml"\n' "$home" >"$home/sendmail"
chmod 700 "$home/sendmail"
cli=$prefix/bin/zentrova-cli
"$cli" config set MailComSet FromAddress me@example.com >/dev/null
"$cli" config set MailComSet UseSmtpServer 0 >/dev/null
SENDMAIL=$home/sendmail "$cli" test-mail >"$home/test-mail.out" 2>&1 ||
  fail "test-mail through the installed mail host: $(cat "$home/test-mail.out")"
grep -q '^From: .*me@example.com' "$home/taken.eml" || fail "the mail host composed no message"
echo "install layout OK"
