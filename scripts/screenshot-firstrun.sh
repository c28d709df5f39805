#!/usr/bin/env bash
# Pictures of a first run, under a private X server (openbox as the window manager, Japanese
# locale), taken of the program as a user drives it:
#   setup-checklist.png        a fresh profile's window: the recipient and the schedule file are set,
#                              the sender and the start not yet
#   mail-test-auth-failed.png  the mail test's box when the server refuses the login
#   mail-test-ok.png           the mail test's box when the mail went out
#   autostart-question.png     the question that follows the first complete set-up
#   outbox-failed.png          the outbox with a digest whose recipient the server refused
# The mails go through the real mail host to the test SMTP servers of tests/support on loopback
# (STARTTLS with a certificate made here, a login; then one that refuses every recipient), so
# nothing leaves the machine. Needs xvfb, openbox, xdotool, imagemagick, openssl,
# python3-aiosmtpd, fonts-noto-cjk (install-deps.sh --tests).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${ZENTROVA_BUILD_DIR:-build}"
out=docs/screenshots
cmake --build "$build_dir" --target zentrova zentrova-cli zentrova-mailhost -j2 >/dev/null

source scripts/lib/private-session.sh
pids=()
trap private_session_end_with_children EXIT
private_session_start 1024x640x24
export LANG=ja_JP.UTF-8 LANGUAGE=ja
# No session bus: the password is kept in the private profile, not in a keyring.
unset DBUS_SESSION_BUS_ADDRESS
cli() { "$build_dir/bin/zentrova-cli" "$@" >/dev/null; }

# A test SMTP server of tests/support on loopback; its port is in $scratch/NAME.port once it
# listens.
smtp_server() {
  local name=$1
  shift
  mkdir -p "$scratch/$name"
  /usr/bin/python3 "tests/support/$name.py" --maildir "$scratch/$name" \
    --ready-file "$scratch/$name.port" "$@" >"$scratch/$name.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$scratch/$name.port" ] && return 0; sleep 0.1; done
  echo "screenshot-firstrun.sh: $name does not listen: $(cat "$scratch/$name.log")" >&2
  return 1
}

# The program's shown windows whose names match NAME (a bash regular expression). The names are
# compared here: xdotool's own match needs a locale that reads them.
shown_named() {
  local id
  for id in $(xdotool search --onlyvisible --class '^zentrova$' 2>/dev/null); do
    [[ $(xdotool getwindowname "$id" 2>/dev/null) =~ $1 ]] && echo "$id"
  done
  return 0
}

# The newest of them, once there is one.
window_named() {
  local id
  for _ in $(seq 300); do
    id=$(shown_named "$1" | tail -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  echo "screenshot-firstrun.sh: no window named $1" >&2
  return 1
}

# Keys for the window ID, made the focus first: Qt takes only real key events, not ones sent to
# a window.
keys() {
  local id=$1
  shift
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  xdotool key --delay 150 "$@"
}
type_into() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  xdotool type --delay 60 "$2"
}

# The window with its frame, as the user sees it.
window_shot() {
  local id=$1 name=$2
  xdotool windowactivate --sync "$id" 2>/dev/null || true
  sleep 0.5
  /usr/bin/import -window "$id" -frame "$out/$name.png"
  echo "$out/$name.png"
}

# A message box of the program (captioned with its name alone) answered with KEY, once it is
# gone; with a NAME, photographed first.
answer_box() {
  local key=$1 name=${2:-} id
  id=$(window_named '^Zentrova$')
  [ -z "$name" ] || window_shot "$id" "$name"
  keys "$id" "$key"
  for _ in $(seq 50); do [ -z "$(shown_named '^Zentrova$')" ] && return 0; sleep 0.1; done
}

# The server of the mail test: STARTTLS with a certificate for 127.0.0.1, which the settings'
# CA file trusts, and one account.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$scratch/key.pem" -out "$scratch/cert.pem" \
  -days 2 -subj /CN=localhost -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null
smtp_server smtp_test_server --auth "me@example.jp:right-password" \
  --starttls "$scratch/cert.pem" "$scratch/key.pem"

# A fresh profile with some steps done: the recipient and the schedule file. The server is
# entered; the sender's address and the login are left for the dialog.
schedule="$scratch/予定表.csv"
private_sample_schedule "$schedule"
cli config set NoticeMathod ToAddress "team@example.jp"
cli config set NoticeMathod SendDayBefore 1
cli config set BaseSet ScheduleFile "$schedule"
cli import new "$schedule"
cli config set MailComSet Name "予定通知"
cli config set MailComSet SmtpServer 127.0.0.1
cli config set MailComSet SmtpServerPort "$(cat "$scratch/smtp_test_server.port")"
cli config set MailComSet SmtpUser "me@example.jp"
cli config set MailComSet TlsCaFile "$scratch/cert.pem"

# A window manager for the title bars, no tray: a tray icon would be one more window of the
# program's named as its message boxes are.
openbox >"$scratch/openbox.log" 2>&1 &
pids+=($!)
sleep 2
mkdir -p "$out"
# Without a sender the window opens at the start, checklist first.
"$build_dir/bin/zentrova" >"$scratch/zentrova.log" 2>&1 &
gui_pid=$!
pids+=($gui_pid)
main=$(window_named '^Zentrova - ')
sleep 2
window_shot "$main" setup-checklist

# ツール > 通信設定: the sender's address, the login with a wrong password; then メールテスト
# (after the CA file in the tab order) and OK to the question; then with the right password.
keys "$main" alt+t c
dialog=$(window_named '^通信設定$')
keys "$dialog" alt+m
type_into "$dialog" "me@example.jp"
keys "$dialog" alt+v alt+p
type_into "$dialog" "wrong-password"
mail_test() {
  keys "$dialog" alt+r Tab space
  answer_box Return
  answer_box Return "$1"
}
mail_test mail-test-auth-failed
keys "$dialog" alt+p ctrl+a
type_into "$dialog" "right-password"
mail_test mail-test-ok
# OK saves the account (Enter in a field presses the dialog's default button).
keys "$dialog" alt+p Return
sleep 1

# ツール > 予定送信の開始／停止, OK: the set-up is complete, and start at login is offered.
keys "$main" alt+t s
answer_box Return
answer_box Escape autostart-question

# ファイル > アプリケーションの終了, then a server that refuses every recipient, without a login.
keys "$main" alt+f x
for _ in $(seq 100); do kill -0 "$gui_pid" 2>/dev/null || break; sleep 0.1; done
smtp_server scripted_smtp_server \
  --reply "RCPT=550 5.1.1 <taro@example.jp>: Recipient address rejected: User unknown"
cli config set MailComSet SmtpServerPort "$(cat "$scratch/scripted_smtp_server.port")"
cli config set MailComSet Attestation 0
cli config set NoticeMathod DaySendMailToAddress "taro@example.jp"

# The sender is set now, so the program starts minimised; a second start shows the window.
"$build_dir/bin/zentrova" >>"$scratch/zentrova.log" 2>&1 &
pids+=($!)
sleep 3
"$build_dir/bin/zentrova" || true
main=$(window_named '^Zentrova - ')
# ツール > 直近の予定を通知 > 今日の予定を通知, OK; the refusal ends the mail at once.
keys "$main" alt+t d d
keys "$(window_named '^一括通知確認$')" Return
sleep 4
keys "$main" alt+t o
window_shot "$(window_named '^送信待ちメール$')" outbox-failed
xdotool key Escape
