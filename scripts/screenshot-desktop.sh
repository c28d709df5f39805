#!/usr/bin/env bash
# Pictures of the program at work on a desktop with a tray, under a private X server (openbox as
# the window manager, trayer as the tray, Japanese locale):
#   tray-stopped.png, tray-running.png, tray-sending.png, tray-failed.png  the tray icon's states
#   notification.png   the notice of a mail that failed (the tray's balloon: no service runs)
#   log-pane-full.png  the window with its log pane full
#   file-chooser-ja.png  the schedule file chooser with Qt's Japanese texts
# The mail host is a stand-in: it takes its time, then fails with a refused recipient. Nothing
# is mailed. Needs xvfb, openbox, trayer, xdotool, imagemagick, fonts-noto-cjk (install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
out=docs/screenshots
cmake --build "$build_dir" --target zentrova zentrova-cli -j2 >/dev/null

source scripts/lib/private-session.sh
pids=()
trap private_session_end_with_children EXIT
private_session_start 1024x640x24
export LANG=ja_JP.UTF-8 LANGUAGE=ja
# No session bus: desktop notifications fall back to the tray's balloon.
unset DBUS_SESSION_BUS_ADDRESS
cat >"$scratch/mailhost.sh" <<'EOF'
#!/bin/sh
sleep "${ZENTROVA_SHOT_SEND_SECONDS:-8}"
echo 'RCPT TO <me@example.com>: 550 5.1.1 <me@example.com>: no such user' >&2
exit 67
EOF
chmod 700 "$scratch/mailhost.sh"
export ZENTROVA_MAILHOST="$scratch/mailhost.sh"
cli() { "$build_dir/bin/zentrova-cli" "$@" >/dev/null; }
cli config set MailComSet FromAddress "me@example.com"
cli config set MailComSet UseSmtpServer 1
cli config set MailComSet SmtpServer 127.0.0.1
cli config set NoticeMathod DaySendMailToAddress "me@example.com"
cli config set BaseSet MailRetryHours 0
# The schedule file that the announcements re-read.
schedule="$scratch/予定表.csv"
private_sample_schedule "$schedule"
cli config set BaseSet ScheduleFile "$schedule"
cli config set BaseSet DataAutoRead 1
cli import new "$schedule"

shot() { /usr/bin/import -window root "$scratch/$1.png"; }
# The tray's corner with the icon at the bottom right, four times enlarged.
tray_shot() {
  shot "$1" && /usr/bin/convert "$scratch/$1.png" -crop 48x32+976+608 +repage -scale 400% "$out/$1.png"
}

private_desktop_start
"$build_dir/bin/zentrova" >"$scratch/zentrova.log" 2>&1 &
pids+=($!)
sleep 4
mkdir -p "$out"
tray_shot tray-stopped

# The window (a second start shows it), then notification on through the tools menu.
"$build_dir/bin/zentrova" || true
sleep 2
xdotool key alt+t s
sleep 1
xdotool key Return
sleep 3
tray_shot tray-running

# Today's digest from the tray icon's menu: the confirmation, then the mail on its way.
xdotool mousemove 1010 626 click 3
sleep 1
xdotool key d
sleep 1
xdotool key Return
sleep 2
tray_shot tray-sending
sleep 8
shot notification
cp "$scratch/notification.png" "$out/notification.png"
tray_shot tray-failed

# Enough log lines to fill the pane: other programs announcing a changed schedule file.
for i in $(seq 30); do cli reload "$i"; done
sleep 2
xdotool search --name "Zentrova - " windowactivate --sync 2>/dev/null || true
sleep 1
shot log-pane-full
cp "$scratch/log-pane-full.png" "$out/log-pane-full.png"

# The file chooser of ファイル > 開く > 新規, in Japanese.
xdotool key alt+f o n
sleep 2
shot file-chooser-ja
cp "$scratch/file-chooser-ja.png" "$out/file-chooser-ja.png"
xdotool key Escape
ls "$out"/tray-*.png "$out"/notification.png "$out"/log-pane-full.png "$out"/file-chooser-ja.png
