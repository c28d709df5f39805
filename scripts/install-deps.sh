#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Zentrova needs.
# Safe to run again; never asks a question.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qt6-svg-dev qt6-translations-l10n
  libcurl4-openssl-dev libssl-dev libgmime-3.0-dev ca-certificates
  python3-aiosmtpd msmtp-mta openssl
  xvfb xauth fonts-noto-cjk imagemagick xdotool xdg-utils
  hyperfine dbus openbox trayer
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: run as root (it calls apt-get)" >&2
  exit 1
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps.sh: all packages present"
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
