#!/usr/bin/env bash
# Installs what is needed, builds, and starts the desktop program. On a machine without a
# display it starts a virtual one (Xvfb) first and says so.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DZENTROVA_BUILD_TESTS=OFF -DZENTROVA_BUILD_BENCHMARKS=OFF
build_dir="${ZENTROVA_BUILD_DIR:-build}"
program="$build_dir/bin/zentrova"
if [ ! -x "$program" ]; then
  exec "$build_dir/bin/zentrova-cli" --help
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  display=":${ZENTROVA_XVFB_DISPLAY:-97}"
  echo "run.sh: no display found; starting the virtual display $display (Xvfb)." >&2
  echo "run.sh: the window is there but not visible; take a screenshot with:" >&2
  echo "        DISPLAY=$display import -window root shot.png" >&2
  Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null' EXIT
  sleep 1
  export DISPLAY="$display"
fi
"$program" "$@"
