#!/usr/bin/env bash
# Pictures of the program on a desktop with a tray, under a private X server: openbox as the
# window manager and trayer as the tray. The program is set up to send, so it starts in the tray;
# a second start brings its window up. Writes docs/screenshots/tray-desktop.png (the whole screen:
# the tray icon at the bottom right, the window with its title bar) and tray-menu.png.
# Needs xvfb, openbox, trayer, xdotool, imagemagick, fonts-noto-cjk (install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
cmake --build "$build_dir" --target zentrova zentrova-cli -j2 >/dev/null

source scripts/lib/private-session.sh
pids=()
trap private_session_end_with_children EXIT
private_session_start 1024x640x24
private_mailhost_stub
export LANG=ja_JP.UTF-8 LANGUAGE=ja
cli() { "$build_dir/bin/zentrova-cli" "$@" >/dev/null; }
cli config set MailComSet FromAddress "me@example.com"

private_desktop_start
"$build_dir/bin/zentrova" >"$scratch/zentrova.log" 2>&1 &
pids+=($!)
sleep 4
# The second start shows the running window.
"$build_dir/bin/zentrova" || true
sleep 2
mkdir -p docs/screenshots
/usr/bin/import -window root docs/screenshots/tray-desktop.png
# The tray icon's menu (right click on the icon at the bottom right).
xdotool mousemove 1010 626 click 3
sleep 1
/usr/bin/import -window root docs/screenshots/tray-menu.png
echo docs/screenshots/tray-desktop.png docs/screenshots/tray-menu.png
