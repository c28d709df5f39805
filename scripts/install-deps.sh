#!/usr/bin/env bash
# Makes sure the Debian packages Zentrova needs are installed.
#
#   install-deps.sh           what building and running the programs needs (scripts/run.sh)
#   install-deps.sh --tests   that and what the tests, the benchmarks and the package need
#                             (scripts/test.sh)
#
# It checks first: when everything is present it needs no root and changes nothing. Only when a
# package is missing does it call apt-get, as root; otherwise it names the command to run.
# Never asks a question. No mail transport package is installed: the tests send through msmtp's
# own binary (package msmtp) named by $SENDMAIL, which leaves the machine's MTA alone.
set -euo pipefail

runtime_packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev libgmime-3.0-dev libical-dev libicu-dev ca-certificates
  # The SMTP password lives in the desktop's keyring (Secret Service) where one runs.
  libsecret-1-dev
  fonts-noto-cjk xdg-utils
  # The manual pages are written from the programs' --help at build time; the Debian package
  # (cmake --build build --target package) needs dpkg-shlibdeps and file.
  python3 dpkg-dev file
  # scripts/run.sh starts a virtual display when there is none.
  xvfb xauth
)

test_packages=(
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3-aiosmtpd msmtp openssl ccache
  imagemagick xdotool hyperfine libxcb1-dev python3-icalendar remind
  # The calendar export as calendar programs read it.
  calcurse khal
  # A real CalDAV server for the calendar source tests.
  radicale
  # The desktop program's tray and notification tests and screenshots.
  dbus openbox trayer
  # The keyring tests: a real Secret Service on a private session bus, and a reader of its items.
  gnome-keyring libsecret-tools python3-secretstorage
  # scripts/check.sh: the format check, and the sanitizer and fuzzer build with clang.
  clang libclang-rt-14-dev clang-format clang-tidy
  # The Debian package's checks (tests/package).
  lintian appstream desktop-file-utils systemd bash-completion
)

packages=("${runtime_packages[@]}")
case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: install-deps.sh [--tests]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: these packages are missing: ${missing[*]}" >&2
  echo "install-deps.sh: install them as root with:" >&2
  echo "    apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
