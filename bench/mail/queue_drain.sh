#!/usr/bin/env bash
# How long a queue takes to drain once the server is back: COUNT digests are queued while the
# SMTP server is away (each fails with "try again"), then the server comes back and
# `zentrova-cli run` goes on with the outbox; the time from the server's return until it holds
# every mail, against msmtp sending the same COUNT messages in a loop in the same run. Prints
# both and their ratio.
#   queue_drain.sh ZENTROVA_CLI SMTP_TEST_SERVER [COUNT]
set -euo pipefail
cli=${1:?path of zentrova-cli (the mail host beside it is used)}
server=${2:?path of tests/support/smtp_test_server.py}
count=${3:-20}

work=$(mktemp -d)
server_pid=
run_pid=
cleanup() {
  [ -n "$run_pid" ] && kill "$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

start_server() {  # maildir [port]
  rm -f "$work/ready"
  /usr/bin/python3 "$server" --maildir "$1" --port "${2:-0}" --ready-file "$work/ready" \
    >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
  port=$(cat "$work/ready")
}
stop_server() { kill "$server_pid" && wait "$server_pid" 2>/dev/null || true; server_pid=; }
mails_in() { find "$1" -name message.eml | wc -l; }
now_ms() { date +%s%3N; }

mkdir "$work/away" "$work/back" "$work/msmtp" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" LANG=C.UTF-8
{
  echo "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考"
  echo "$(date +%Y/%m/%d),23:30,23:45,週報の提出,今週の進捗をまとめて提出,0,0,0,0,0,0,0,,,0,,,,"
} | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$work/schedule.csv"
"$cli" import new "$work/schedule.csv" >/dev/null

# A port that a server had a moment ago: nothing listens on it while the mails are queued.
start_server "$work/away"
stop_server
"$cli" config set MailComSet FromAddress taro@example.jp >/dev/null
"$cli" config set MailComSet UseSmtpServer 1 >/dev/null
"$cli" config set MailComSet SmtpServer 127.0.0.1 >/dev/null
"$cli" config set MailComSet SmtpServerPort "$port" >/dev/null
"$cli" config set NoticeMathod DaySendMailToAddress hanako@example.jp >/dev/null
# Today's daily job counts as done, so that the run sends only the queue.
"$cli" config set ScheduleControl BatchDateTime "$(date +'%Y/%m/%d %H:%M')" >/dev/null
for _ in $(seq "$count"); do "$cli" digest today >/dev/null 2>&1 || true; done
# Each mail's first retry comes a minute after its failure: all are due once that has passed.
sleep 61

start_server "$work/back" "$port"
back=$(now_ms)
"$cli" run >"$work/run.log" 2>&1 &
run_pid=$!
while [ "$(mails_in "$work/back")" -lt "$count" ]; do
  sleep 0.05
  if [ $(( $(now_ms) - back )) -gt 600000 ]; then echo "not drained in 10 minutes"; exit 1; fi
done
drained=$(( $(now_ms) - back ))
kill "$run_pid" && wait "$run_pid" 2>/dev/null || true
run_pid=

# The peer: msmtp sends the same messages one after the other.
i=0
for m in $(find "$work/back" -name message.eml | sort); do
  i=$((i + 1)); cp "$m" "$work/message-$i.eml"
done
printf 'account default\nhost 127.0.0.1\nport %s\nfrom taro@example.jp\nauth off\ntls off\n' "$port" >"$work/msmtprc"
chmod 600 "$work/msmtprc"
start_msmtp=$(now_ms)
for j in $(seq "$i"); do msmtp -C "$work/msmtprc" -t <"$work/message-$j.eml"; done
looped=$(( $(now_ms) - start_msmtp ))

echo "$count queued mails: drained $drained ms after the server's return (the first tick comes" \
  "up to 10 s after the start); msmtp in a loop $looped ms; ratio $(awk -v a="$drained" -v b="$looped" 'BEGIN { printf "%.2f", a / b }')"
