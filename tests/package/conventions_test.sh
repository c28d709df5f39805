#!/usr/bin/env bash
# The programs answer a person at a terminal as programs do: zentrova --help and --version print
# and exit without a display; the mail host speaks UTF-8 and has a real --help on a terminal,
# and keeps CP932 for the program that reads its output from a file; zentrova-cli marks its
# errors with the journal's error priority when stderr is the journal, and only then, and its
# message boxes with the priority of their severity. All three tell the version the build was
# made with.
#   conventions_test.sh ZENTROVA ZENTROVA_MAILHOST ZENTROVA_CLI VERSION
set -uo pipefail
zentrova=$1 mailhost=$2 cli=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
on_terminal() { script -qec "$(printf '%q ' "$@")" /dev/null </dev/null; }

out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zentrova" --help) ||
  fail "zentrova --help: exit $?"
grep -q '^usage: zentrova ' <<<"$out" || fail "zentrova --help printed: $out"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$zentrova" --version) ||
  fail "zentrova --version: exit $?"
[ "$out" = "zentrova $version" ] || fail "zentrova --version printed: $out"
for program in "$mailhost" "$cli"; do
  out=$("$program" --version) || fail "$program --version: exit $?"
  [ "$out" = "$(basename "$program") $version" ] || fail "$program --version printed: $out"
done

out=$(on_terminal "$mailhost" --help) || fail "zentrova-mailhost --help: exit $?"
grep -q 'usage: zentrova-mailhost SCRIPT' <<<"$out" || fail "mail host --help printed: $out"

missing=$scratch/無い.vbs
out=$(on_terminal "$mailhost" "$missing")
grep -q "スクリプトを読めません ($missing)" <<<"$out" || fail "on a terminal: $out"
"$mailhost" "$missing" 2>"$scratch/for-the-program"
[ $? -eq 66 ] || fail "an unreadable script is no EX_NOINPUT"
grep -q 'スクリプト' "$scratch/for-the-program" && fail "UTF-8 where the program reads CP932"
iconv -f CP932 -t UTF-8 "$scratch/for-the-program" | grep -q "スクリプトを読めません" ||
  fail "not CP932 for the program: $(cat "$scratch/for-the-program")"
# systemd names the stream it gave the service in $JOURNAL_STREAM as device:inode.
mkdir -m 700 "$scratch/run"
journal=$scratch/journal other=$scratch/other
: >"$journal"
: >"$other"
save_failing() {
  HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
    XDG_RUNTIME_DIR=$scratch/run DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus \
    JOURNAL_STREAM=$1 "$cli" save /nonexistent-folder/out.csv \
    >/dev/null 2>>"$journal"
}
save_failing "$(stat -c %d:%i "$journal")"
save_failing "$(stat -c %d:%i "$other")"
[ "$(grep -c '^<3>zentrova-cli: .*スケジュールデータの保存に失敗しました' "$journal")" -eq 1 ] &&
  [ "$(grep -c '^zentrova-cli: .*スケジュールデータの保存に失敗しました' "$journal")" -eq 1 ] ||
  fail "error priority only for the journal's own stream: $(cat "$journal")"
# A message box's text takes the journal priority of its severity: a read that failed is an
# error, a file without appointments a warning.
: >"$journal"
printf '予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考\r\n' |
  iconv -f UTF-8 -t CP932 >"$scratch/empty.csv"
import_new() {
  HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data \
    XDG_RUNTIME_DIR=$scratch/run DBUS_SESSION_BUS_ADDRESS=unix:path=$scratch/no-bus \
    JOURNAL_STREAM=$(stat -c %d:%i "$journal") "$cli" import new "$1" \
    >/dev/null 2>>"$journal"
}
import_new "$scratch/none.csv"
import_new "$scratch/empty.csv"
grep -q '^<3>zentrova-cli: ファイルを開けません。' "$journal" &&
  grep -q '^<4>zentrova-cli: スケジュールデータが有りません。' "$journal" ||
  fail "message boxes without their priority: $(cat "$journal")"
echo "conventions OK"
