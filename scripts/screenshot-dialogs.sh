#!/usr/bin/env bash
# Takes a picture of every dialog, filled with sample data, under a private X server (Xvfb) and
# writes docs/screenshots/<dialog>.png. Builds the sample program (tests/dialogs/DialogGallery)
# first. Needs xvfb and fonts-noto-cjk (scripts/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
out_dir=docs/screenshots
dialogs=(BaseSetDlg ComSetDlg NoMethodDlg ScdDspDlg ScdTestDlg SelPlomexDlg)

[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" --target dialog_gallery -j2

# A display number nobody uses, and private XDG folders so no real profile is touched.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
scratch=$(mktemp -d)
Xvfb ":$display" -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

mkdir -p "$out_dir" "$scratch/config" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
for name in "${dialogs[@]}"; do
  DISPLAY=":$display" QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
    XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/runtime" \
    "$build_dir/bin/dialog_gallery" "$name" "$out_dir/$name.png"
  echo "$out_dir/$name.png"
done
