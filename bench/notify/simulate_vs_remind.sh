#!/usr/bin/env bash
# A month of notifications for 1,000 appointments, each with five reminders (at its time, on its
# day, the day before, 2 days before, 90 minutes before): `zentrova-cli simulate` over January
# 2027 against Remind over the same 31 days with the same warnings (REM ... +2 AT hh:mm +90).
# Whole processes, each reading its file and printing the month. Prints the CPU time (user +
# system, not wall time: the machine may be busy) of each per run and their ratio, and, with
# valgrind installed, their instruction counts (callgrind), which no other load changes.
#   simulate_vs_remind.sh ZENTROVA_CLI [RUNS]
set -euo pipefail
cli=${1:?path of zentrova-cli}
runs=${2:-20}
command -v remind >/dev/null || { echo "remind is not installed (scripts/install-deps.sh --tests)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/config" "$work/data" "$work/run"
chmod 700 "$work/run"
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_RUNTIME_DIR=$work/run DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus

# The same appointments for both: spread over the month and over the working day.
/usr/bin/python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
header = ("予定日付,開始時刻,終了時刻,件名,本文,予定日時,予定日,１日前,指定日数前,指定時間前,"
          "前日数,前時間,予備１,予備２,オプション設定,To,Cc,Bcc,備考")
csv, rem = [], []
for i in range(1000):
    day, hour, minute = 1 + i % 31, 8 + i % 11, (i * 7) % 60
    subject = "Project meeting %d with the regional office" % i
    csv.append('2027/01/%02d,%02d:%02d,%02d:00,"%s","",1,1,1,1,1,2,1.50,,,00,,,,'
               % (day, hour, minute, hour + 1, subject))
    rem.append("REM 2027-01-%02d +2 AT %02d:%02d +90 MSG %s" % (day, hour, minute, subject))
# One read takes at most 999 new rows: the table is filled in two.
for name, rows in (("first", csv[:500]), ("second", csv[500:])):
    open(work + "/" + name + ".csv", "w", newline="").write("\r\n".join([header] + rows) + "\r\n")
open(work + "/month.rem", "w").write("\n".join(rem) + "\n")
PY
"$cli" import new "$work/first.csv" >/dev/null
"$cli" import add "$work/second.csv" >/dev/null

/usr/bin/python3 - "$runs" "$cli" "$work" <<'PY'
import os, re, resource, shutil, subprocess, sys
runs, cli, work = int(sys.argv[1]), sys.argv[2], sys.argv[3]
commands = {
    "zentrova-cli simulate": [cli, "simulate", "2027-01-01", "2027-01-31"],
    "remind": ["remind", "-q", work + "/month.rem", "2027-01-01", "*31"],
}

def cpu_seconds(command):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

lines = {name: subprocess.run(c, capture_output=True, check=True).stdout.count(b"\n")
         for name, c in commands.items()}
# The two take turns, so that both meet the same load on a shared machine.
used = dict.fromkeys(commands, 0.0)
for _ in range(runs):
    for name, command in commands.items():
        used[name] += cpu_seconds(command)
z, r = (used[name] * 1000 / runs for name in commands)
print("CPU (user + system) per run: zentrova-cli simulate %.1f ms (%d lines), remind %.1f ms "
      "(%d lines), ratio %.2f" % (z, lines["zentrova-cli simulate"], r, lines["remind"], z / r))

# Instructions do not depend on the load: counted by callgrind when valgrind is there.
if shutil.which("valgrind"):
    counts = {}
    for name, command in commands.items():
        out = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                             + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, check=True).stderr
        counts[name] = int(re.search(r"Collected : (\d+)", out).group(1))
    z, r = counts["zentrova-cli simulate"], counts["remind"]
    print("Instructions: zentrova-cli simulate %.1f M, remind %.1f M, ratio %.2f"
          % (z / 1e6, r / 1e6, z / r))
PY
