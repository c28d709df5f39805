#!/usr/bin/env bash
# Takes a picture of every dialog, filled with sample data, under a private X server (Xvfb) and
# writes docs/screenshots/<dialog>.png. Builds the sample program (tests/gui/dialogs/DialogGallery)
# first. Needs xvfb and fonts-noto-cjk (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
out_dir=docs/screenshots
dialogs=(BaseSettingsDialog CommunicationSettingsDialog NoticeSettingsDialog ScheduleDisplayDialog TestRunDialog SelectAndSendDialog)

[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" --target dialog_gallery -j2

# A private X server and private XDG folders, so no real profile is touched.
source scripts/lib/private-session.sh
trap private_session_end EXIT
private_session_start 1280x1024x24

mkdir -p "$out_dir"
for name in "${dialogs[@]}"; do
  "$build_dir/bin/dialog_gallery" "$name" "$out_dir/$name.png"
  echo "$out_dir/$name.png"
done
