#!/usr/bin/env bash
# The wait a user feels for one mail: `zentrova-cli digest today` (start, settings, the digest,
# the mail host, the wait for its end) against `msmtp -t` sending the very same message, both to
# a loopback SMTP server. Prints both means and their ratio.
#   digest_vs_msmtp.sh ZENTROVA_CLI SMTP_TEST_SERVER [RUNS]
set -euo pipefail
cli=${1:?path of zentrova-cli (the mail host beside it is used)}
server=${2:?path of tests/support/smtp_test_server.py}
runs=${3:-30}

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/mail" "$work/config" "$work/data" "$work/runtime"
chmod 700 "$work/runtime"
/usr/bin/python3 "$server" --maildir "$work/mail" --ready-file "$work/ready" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
port=$(cat "$work/ready")

# A private profile and work folder; no session bus, so the keyring is not asked.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" LANG=C.UTF-8
{
  echo "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考"
  echo "$(date +%Y/%m/%d),23:30,23:45,週報の提出,今週の進捗をまとめて提出,1,1,0,0,0,0,0,,,0,,,,"
  echo "$(date +%Y/%m/%d),23:50,,定例会議,第3会議室,1,1,0,0,0,0,0,,,0,,,,"
} | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$work/schedule.csv"
"$cli" import new "$work/schedule.csv" >/dev/null
"$cli" config set MailComSet FromAddress taro@example.jp >/dev/null
"$cli" config set MailComSet UseSmtpServer 1 >/dev/null
"$cli" config set MailComSet SmtpServer 127.0.0.1 >/dev/null
"$cli" config set MailComSet SmtpServerPort "$port" >/dev/null
"$cli" config set NoticeMathod DaySendMailToAddress hanako@example.jp >/dev/null

# msmtp sends the message the digest put on the wire, so both send the same bytes.
"$cli" digest today >/dev/null
cp "$work"/mail/msg-0001/message.eml "$work/message.eml"
printf 'account default\nhost 127.0.0.1\nport %s\nfrom taro@example.jp\nauth off\ntls off\n' "$port" >"$work/msmtprc"
chmod 600 "$work/msmtprc"

hyperfine --warmup 3 --runs "$runs" --export-json "$work/result.json" \
  -n "digest today" "'$cli' digest today" \
  -n "msmtp -t" "msmtp -C '$work/msmtprc' -t < '$work/message.eml'"

/usr/bin/python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
a, b = r["digest today"], r["msmtp -t"]
print("digest today %.1f ms ± %.1f, msmtp -t %.1f ms ± %.1f, ratio %.2f (wall clock)" %
      (a["mean"] * 1e3, a["stddev"] * 1e3, b["mean"] * 1e3, b["stddev"] * 1e3, a["mean"] / b["mean"]))
PY
