#!/usr/bin/env python3
"""Reads an exported calendar with python3-icalendar, a parser independent of the exporter,
and prints one line per event: UTC start, end, summary and the alarm triggers. An all-day
event's start and end are dates and print as dates.
With --local before the file, each line is what a calendar program shows instead: start and
end in the local zone (TZ; "-" for no end), summary and description, line breaks as \\n."""
import sys
from datetime import datetime, timezone

from icalendar import Calendar

local = sys.argv[1] == "--local"
with open(sys.argv[-1], "rb") as f:
    cal = Calendar.from_ical(f.read())
if local:
    shown = "%Y-%m-%d %H:%M"
    for event in cal.walk("VEVENT"):
        start = event.decoded("DTSTART").astimezone()
        end = event.decoded("DTEND").astimezone().strftime(shown) if "DTEND" in event else "-"
        texts = (str(event.get(name, "")).replace("\n", "\\n") for name in ("SUMMARY", "DESCRIPTION"))
        print(start.strftime(shown), "->", end + "|" + "|".join(texts))
    sys.exit(0)
zones = [c for c in cal.walk("VTIMEZONE")]
print("zones", len(zones))


def moment(value, form):
    if not isinstance(value, datetime):
        return value.isoformat()
    return value.astimezone(timezone.utc).strftime(form)


for event in cal.walk("VEVENT"):
    start = event.decoded("DTSTART")
    end = event.decoded("DTEND") if "DTEND" in event else None
    triggers = sorted(str(a.decoded("TRIGGER")) for a in event.walk("VALARM"))
    print(
        moment(start, "%Y-%m-%dT%H:%MZ"),
        moment(end, "%H:%MZ") if end else "-",
        str(event.get("SUMMARY")),
        "|".join(triggers),
        repr(str(event.get("DESCRIPTION", ""))),
        str(event.get("UID")),
    )
