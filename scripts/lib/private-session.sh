# Sourced by the screenshot and benchmark scripts: a private X server (Xvfb) on a display number
# nobody uses, and private XDG folders under a scratch folder, so no real profile, work folder or
# running copy is touched. Optionally a mail host stand-in that only succeeds, so nothing is mailed.
#
#   private_session_start [GEOMETRY]   sets scratch, display, xvfb_pid; exports DISPLAY, the XDG
#                                      variables, QT_QPA_PLATFORM=xcb and LANG=C.UTF-8
#   private_mailhost_stub              exports ZENTROVA_MAILHOST to a stand-in that only succeeds
#   private_session_end                stops the X server and removes the scratch folder
#   private_session_end_with_children  stops the PIDs in the caller's array `pids` first
#   private_desktop_start              openbox as the window manager and trayer as the tray at
#                                      the bottom right; their PIDs go into the caller's `pids`
#   private_sample_schedule FILE       writes this week's sample appointments to FILE
# The caller installs its own EXIT trap that ends with private_session_end.

private_session_start() {
  local geometry="${1:-1280x800x24}"
  display=99
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
  done
  scratch=$(mktemp -d)
  Xvfb ":$display" -screen 0 "$geometry" -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  mkdir -p "$scratch/config" "$scratch/data" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  export DISPLAY=":$display" QT_QPA_PLATFORM=xcb LANG=C.UTF-8
  export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
  export XDG_RUNTIME_DIR="$scratch/runtime"
}

private_mailhost_stub() {
  printf '#!/bin/sh\nexit 0\n' >"$scratch/mailhost.sh"
  chmod 700 "$scratch/mailhost.sh"
  export ZENTROVA_MAILHOST="$scratch/mailhost.sh"
}

private_session_end() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  [ -n "${scratch:-}" ] && rm -rf "$scratch"
  return 0
}

private_session_end_with_children() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # Only these (a bare wait would wait for the X server too, which is stopped after them), and
  # not for ever: one that a stop leaves running (a modal box open) is killed.
  for p in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$p" 2>/dev/null; then kill -KILL "$p" 2>/dev/null || true; fi
    wait "$p" 2>/dev/null || true
  done
  private_session_end
}

private_desktop_start() {
  openbox >"$scratch/openbox.log" 2>&1 &
  pids+=($!)
  trayer --edge bottom --align right --widthtype request --height 28 --transparent false \
    --tint 0xdddddd >"$scratch/trayer.log" 2>&1 &
  pids+=($!)
  sleep 2
}

# This week's appointments, written as a spreadsheet exports them (CP932, CR LF).
private_sample_schedule() {
  day() { date -d "$1 day" +%Y/%m/%d; }
  {
    echo "予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考"
    echo "$(day +0),17:30,18:00,週報の提出,今週の進捗をまとめて提出,1,1,0,0,0,0,0,,,0,,,,"
    echo "$(day +1),10:00,11:30,定例会議,第3会議室,1,1,1,0,1,0,2,,,0,,,,"
    echo "$(day +2),14:00,16:00,顧客訪問 (横浜),資料を持参,1,1,1,1,0,3,0,,,0,,,,"
    echo "$(day +3),09:30,,設計レビュー,レビュー資料の事前配布,1,0,1,0,1,0,1,,,0,,,,"
    echo "$(day +6),11:00,12:00,歯科検診,,1,1,0,0,0,0,0,,,0,,,,"
  } | sed 's/$/\r/' | iconv -f UTF-8 -t CP932 >"$1"
}
