#!/usr/bin/env bash
# Takes a picture of the main window under a private X server (Xvfb): a schedule of this week is
# loaded, another program announces a changed schedule file, notification starts on its own after
# a minute and the daily job runs, so the log pane and the status bar show real work. Nothing is
# mailed: the mail host is a stand-in that only succeeds. Writes docs/screenshots/main-window.png.
# Takes about two minutes. Needs xvfb, xdotool, imagemagick, fonts-noto-cjk (install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
out=docs/screenshots/main-window.png

[ -f "$build_dir/build.ninja" ] || cmake -S . -B "$build_dir" -G Ninja
cmake --build "$build_dir" --target zentrova zentrova-cli -j2

# A private X server and private XDG folders, so no real profile is touched.
source scripts/lib/private-session.sh
gui_pid=
cleanup() {
  [ -n "$gui_pid" ] && kill "$gui_pid" 2>/dev/null && wait "$gui_pid" 2>/dev/null
  private_session_end
}
trap cleanup EXIT
private_session_start
private_mailhost_stub
cli() { "$build_dir/bin/zentrova-cli" "$@" >/dev/null; }

schedule="$scratch/予定表.csv"
private_sample_schedule "$schedule"

cli config set BaseSet ScheduleFile "$schedule"
cli config set BaseSet AutoStart 1
cli config set BaseSet DataAutoRead 1
cli config set NoticeMathod ToAddress "me@example.com"
cli config set NoticeMathod AddMailToAddress "team@example.com"
cli config set NoticeMathod DaySendMailToAddress "me@example.com"
cli config set NoticeMathod SendNowDaySchedule 1
cli config set NoticeMathod SendNextWeekSchedule 1
cli import new "$schedule"

"$build_dir/bin/zentrova" >"$scratch/zentrova.log" 2>&1 &
gui_pid=$!
# The running copy takes notices once its window is up.
for _ in $(seq 100); do cli reload 0x1234 2>/dev/null && break; sleep 0.2; done
echo "screenshot-main.sh: waiting for the automatic start and the daily job (about 100 s)..."
sleep 100

window=$(xdotool search --name '^Zentrova - ' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$(dirname "$out")"
/usr/bin/import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out"
echo "$out"
