#!/usr/bin/env bash
# One message to a loopback SMTP server: zentrova-mailhost (script read, MIME composed, sent
# over SMTP) against msmtp sending the very same message. Prints both means and their ratio, and
# the instructions each executes (callgrind) and their ratio.
#   mailhost_vs_msmtp.sh ZENTROVA_MAILHOST SMTP_TEST_SERVER [RUNS]
set -euo pipefail
mailhost=${1:?path of zentrova-mailhost}
server=${2:?path of tests/support/smtp_test_server.py}
runs=${3:-100}

work=$(mktemp -d)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/mail"
/usr/bin/python3 "$server" --maildir "$work/mail" --ready-file "$work/ready" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 200); do [ -f "$work/ready" ] && break; sleep 0.05; done
port=$(cat "$work/ready")

# The script the mail sender would write for a short Japanese notification.
printf '%s\r\n' \
  'Set sMail = CreateObject("CDO.Message")' \
  'sMail.From = "山田 太郎<taro@example.jp>"' \
  'sMail.To = "hanako@example.jp"' \
  'sMail.Subject = "スケジュール通知 会議 (10:00)"' \
  'sMail.TextBody = "04/01(火) 10:00-11:00 会議" & VbCrLf & "第一会議室" & vbCrLf & ""' \
  'sMail.Configuration.Fields.Item _' \
  '  ("http://schemas.microsoft.com/cdo/configuration/sendusing") = 2' \
  'sMail.Configuration.Fields.Item _' \
  '  ("http://schemas.microsoft.com/cdo/configuration/smtpserver") = "127.0.0.1"' \
  'sMail.Configuration.Fields.Item _' \
  "  (\"http://schemas.microsoft.com/cdo/configuration/smtpserverport\") = $port" \
  'sMail.Configuration.Fields.Update' \
  'sMail.Send' | iconv -f UTF-8 -t CP932 >"$work/notify.vbs"

# msmtp sends the message the mail host composed, so both put the same bytes on the wire.
"$mailhost" "$work/notify.vbs"
cp "$work"/mail/msg-0001/message.eml "$work/message.eml"
printf 'account default\nhost 127.0.0.1\nport %s\nfrom taro@example.jp\nauth off\ntls off\n' "$port" >"$work/msmtprc"
chmod 600 "$work/msmtprc"

hyperfine --warmup 5 --runs "$runs" --export-json "$work/result.json" \
  -n zentrova-mailhost "'$mailhost' '$work/notify.vbs'" \
  -n msmtp "msmtp -C '$work/msmtprc' -f taro@example.jp -- hanako@example.jp < '$work/message.eml'"

/usr/bin/python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
a, b = r["zentrova-mailhost"], r["msmtp"]
print("zentrova-mailhost %.2f ms ± %.2f, msmtp %.2f ms ± %.2f, ratio %.2f" %
      (a["mean"] * 1e3, a["stddev"] * 1e3, b["mean"] * 1e3, b["stddev"] * 1e3, a["mean"] / b["mean"]))
PY

# Instructions executed (callgrind), which other work on the machine does not disturb: one run
# of each, the same message.
if command -v valgrind >/dev/null; then
  instructions() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ {print $4}'; }
  a=$(instructions "$mailhost" "$work/notify.vbs")
  b=$(instructions msmtp -C "$work/msmtprc" -f taro@example.jp -- hanako@example.jp <"$work/message.eml")
  awk -v a="$a" -v b="$b" 'BEGIN { printf "instructions: zentrova-mailhost %d, msmtp %d, ratio %.2f\n", a, b, a / b }'
fi
