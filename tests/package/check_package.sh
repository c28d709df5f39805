#!/usr/bin/env bash
# Builds the Debian package (cmake --build BUILD_DIR --target package) and checks it as a
# distribution would: lintian reports no error, the AppStream data and the desktop entry
# validate, the package lists the user unit, the manual pages and the completion, the programs
# are stripped with their debug symbols in the -dbgsym package, hardened as Debian builds them
# (lintian names no hardening tag, not even at information level), and the shared-library
# dependencies were computed.
#   check_package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-${ZENTROVA_BUILD_DIR:-build}}
fail() { echo "check_package.sh: FAIL: $*" >&2; exit 1; }

rm -rf "$build/package"
cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/package/zentrova_*.deb)
dbgsym=$(ls "$build"/package/zentrova-dbgsym_*.ddeb 2>/dev/null || true)
[ -n "$dbgsym" ] || fail "no -dbgsym package"

contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
for f in ./usr/bin/zentrova ./usr/bin/zentrova-cli ./usr/libexec/zentrova/zentrova-mailhost \
    ./usr/share/systemd/user/zentrova.service ./usr/share/man/man1/zentrova.1.gz \
    ./usr/share/man/man1/zentrova-cli.1.gz ./usr/share/man/man1/zentrova-mailhost.1.gz \
    ./usr/share/bash-completion/completions/zentrova-cli \
    ./usr/share/applications/zentrova.desktop \
    ./usr/share/icons/hicolor/scalable/apps/zentrova.svg \
    ./usr/share/metainfo/com.brindleco.Zentrova.metainfo.xml \
    ./usr/share/doc/zentrova/docs/screenshots/main-window.png \
    ./usr/share/doc/zentrova/docs/guide/index.html; do
  grep -qxF "$f" <<<"$contents" || fail "the package lacks $f"
done
grep -q '^./usr/bin/zentrova-mailhost$' <<<"$contents" && fail "the mail host is on PATH"

depends=$(dpkg-deb --field "$deb" Depends)
for library in libqt6widgets6 libcurl4 libqt6svg6; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb --extract "$deb" "$root"
for program in usr/bin/zentrova usr/bin/zentrova-cli usr/libexec/zentrova/zentrova-mailhost; do
  file "$root/$program" | grep -q ', stripped' || fail "$program is not stripped"
done
# The mail host runs once a mail: it loads OpenSSL and the C++ library, not libcurl's or GMime's.
needed() { readelf -d "$root/$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
needed=$(needed usr/libexec/zentrova/zentrova-mailhost)
grep -qE 'libcurl|libgmime|libglib' <<<"$needed" && fail "the mail host loads $(tr '\n' ' ' <<<"$needed")"
# The front ends load libcurl when a calendar source first asks a server, not at every start,
# and not Qt Network (with its Kerberos and proxy libraries) at all.
for program in usr/bin/zentrova usr/bin/zentrova-cli; do
  needed=$(needed "$program")
  if grep -qE 'libcurl|libQt6Network' <<<"$needed"; then fail "$program loads $(tr '\n' ' ' <<<"$needed")"; fi
done
unit="$root/usr/share/systemd/user/zentrova.service"
grep -qx 'ExecStart=/usr/bin/zentrova-cli run' "$unit" || fail "unit: $(grep ExecStart= "$unit")"

# Every command of the program has its section in the manual page.
commands=$("$build/bin/zentrova-cli" --help | sed -n '/^Commands:/,/^$/s/^  \([^ ]*\) .*/\1/p')
page=$(zcat "$root/usr/share/man/man1/zentrova-cli.1.gz" | sed 's/\\-/-/g')
for command in $commands; do
  grep -q "^\.SS \"$command[ \"]" <<<"$page" || fail "zentrova-cli.1 lacks the command $command"
done
# The documents the manual pages point to are where the package puts them.
documents=$(sed -n '/^\.SH SEE ALSO/,$p' <<<"$page" | grep -o '/usr/share/doc/[^ ,]*' || true)
[ -n "$documents" ] || fail "zentrova-cli.1 points to no document"
for document in $documents; do
  [ -e "$root$document" ] || fail "zentrova-cli.1 points to $document, which the package lacks"
done

appstreamcli validate --no-net "$root/usr/share/metainfo/com.brindleco.Zentrova.metainfo.xml" ||
  fail "appstreamcli validate"
desktop-file-validate "$root/usr/share/applications/zentrova.desktop" || fail "desktop-file-validate"

# The programs as packaged (stripped) keep their hardening: the same check as the build's test.
bash tests/package/hardening_test.sh "$root/usr/bin/zentrova" "$root/usr/bin/zentrova-cli" \
  "$root/usr/libexec/zentrova/zentrova-mailhost" || fail "the packaged programs are not hardened"

# Errors fail, and so does any hardening tag, even at information level; the rest is listed
# for the record.
report=$(lintian --no-cfg --display-info --tag-display-limit 0 "$deb" 2>&1 || true)
[ -n "$report" ] && echo "$report"
grep -q '^E: ' <<<"$report" && fail "lintian reports errors"
grep -q ' hardening-' <<<"$report" && fail "lintian reports missing hardening"
echo "check_package.sh: $(basename "$deb") OK"
