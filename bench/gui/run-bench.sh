#!/usr/bin/env bash
# Start-up and idle cost of the desktop program against a minimal Qt 6 window, on a private
# X server (Xvfb) without a window manager.
#   start-up: time from starting the program to the first paint of its window (first_paint),
#             median of RUNS runs (default 15), with a tray and Japanese translations, and the
#             ratio of the two medians; without a session bus, then with one (dbus-run-session);
#   idle:     with notification running (and nothing due), CPU time, scheduler wake-ups
#             (/proc schedstat, all threads) and system calls (strace -c) over one minute.
# Takes about four minutes. Usage: bench/gui/run-bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir="${1:-${ZENTROVA_BUILD_DIR:-build}}"
runs="${RUNS:-15}"
cmake --build "$build_dir" --target zentrova zentrova-cli minimal_window first_paint -j2 >/dev/null
bin="$build_dir/bin"

source scripts/lib/private-session.sh
pids=()
trap private_session_end_with_children EXIT
private_session_start
private_mailhost_stub
cli() { "$bin/zentrova-cli" "$@" >/dev/null; }

# A table of 200 entries far in the future (nothing due), the daily job and the week digest done
# today, and the automatic start one minute after start-up.
{
  echo "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考"
  for i in $(seq 200); do
    echo "$(date -d "+$((i % 60 + 30)) day" +%Y/%m/%d),$(printf '%02d' $((i % 10 + 8))):00,,予定 $i,本文 $i,1,1,1,0,0,0,0,,,0,,,,"
  done
} | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$scratch/schedule.csv"
cli import new "$scratch/schedule.csv"
cli config set BaseSet AutoStart 1
cli config set ScheduleControl BatchDateTime "$(date +'%Y/%m/%d %H:%M')"
cli config set ScheduleControl WeekScheduleSend "$(date +'%Y/%m/%d %H:%M')"

# As a Japanese desktop starts it: Japanese translations, and a tray (trayer, without a window
# manager, so that first_paint sees the program's own window mapped).
export LANG=ja_JP.UTF-8
trayer --edge bottom --align right --widthtype request --height 28 --transparent false \
  --tint 0xdddddd >"$scratch/trayer.log" 2>&1 &
pids+=($!)
sleep 2
echo "== start-up to first paint ($runs runs each, tray and ja_JP)"
# The medians of the minimal window, then of zentrova, one line each.
first_paint_pair() {
  for program in minimal_window zentrova; do
    "$bin/first_paint" "$runs" "$bin/$program" | tail -n 1
  done
}
# The two lines of first_paint_pair and the ratios of their medians ("median W ms to first paint
# (...), CPU C ms, ...").
first_paint_report() {
  local minimal_line zentrova_line
  minimal_line=$(sed -n 1p <<<"$1")
  zentrova_line=$(sed -n 2p <<<"$1")
  echo "minimal Qt 6 window: $minimal_line"
  echo "zentrova:            $zentrova_line"
  awk -v a="$zentrova_line" -v b="$minimal_line" 'BEGIN {
    split(a, x, " "); split(b, y, " "); match(a, /CPU [0-9.]+/); ca = substr(a, RSTART + 4, RLENGTH - 4)
    match(b, /CPU [0-9.]+/); cb = substr(b, RSTART + 4, RLENGTH - 4)
    printf "ratio zentrova / minimal window: %.2f to first paint, %.2f CPU\n", x[2] / y[2], ca / cb }'
}
echo "-- without a session bus"
first_paint_report "$(first_paint_pair)"
# A desktop session has a session bus; without one, the keyring lookup while the settings load
# makes GLib fork to try to start one. Both programs run under the same bus, which starts the
# keyring on its first request as a desktop session's would have.
if command -v dbus-run-session >/dev/null; then
  echo "-- with a session bus (dbus-run-session)"
  first_paint_report "$(bin="$bin" runs="$runs" dbus-run-session -- \
    bash -c "$(declare -f first_paint_pair); first_paint_pair")"
else
  echo "-- with a session bus: skipped (dbus-run-session is not installed)"
fi

# CPU time in nanoseconds and times scheduled, summed over a process's threads.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{n += $1} END {printf "%d", n}'; }
wakeups() { cat /proc/"$1"/task/*/schedstat | awk '{n += $3} END {print n}'; }

echo "== idle over 60 s with notification running"
# Settings that can send: without them the automatic start stops at its question and nothing
# runs. Set only now, since with a sender the program starts in the background, unpainted.
cli config set MailComSet FromAddress "me@example.com"
cli config set MailComSet UseSmtpServer 1
cli config set MailComSet SmtpServer 127.0.0.1
"$bin/minimal_window" >/dev/null 2>&1 &
minimal=$!
"$bin/zentrova" >/dev/null 2>&1 &
zentrova=$!
pids=("$minimal" "$zentrova")
echo "(waiting 70 s for the automatic start and the first tick)"
sleep 70
declare -A cpu0 wake0
for p in "$minimal" "$zentrova"; do cpu0[$p]=$(cpu_ns "$p"); wake0[$p]=$(wakeups "$p"); done
sleep 60
for p in "$minimal" "$zentrova"; do
  name=$([ "$p" = "$minimal" ] && echo "minimal window" || echo "zentrova      ")
  cpu_us=$(( ($(cpu_ns "$p") - cpu0[$p]) / 1000 ))
  echo "$name: CPU ${cpu_us} us, wake-ups $(( $(wakeups "$p") - wake0[$p] ))"
done

if ! command -v strace >/dev/null; then
  echo "== system calls: skipped (strace is not installed)"
  exit 0
fi
echo "== system calls over 60 s (strace -c -f)"
for p in "$minimal" "$zentrova"; do
  strace -c -f -p "$p" -o "$scratch/strace.$p" 2>/dev/null &
  pids+=($!)
done
sleep 60
for p in "${pids[@]:2}"; do kill -INT "$p" 2>/dev/null || true; done
sleep 1
for p in "$minimal" "$zentrova"; do
  echo "-- $([ "$p" = "$minimal" ] && echo "minimal window" || echo "zentrova")"
  if grep -q total "$scratch/strace.$p"; then head -n 12 "$scratch/strace.$p"; else echo "no system calls"; fi
done
