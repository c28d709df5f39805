#!/usr/bin/env python3
"""Reads an exported calendar with python3-icalendar, a parser independent of the exporter,
and prints one line per event: UTC start, end, summary and the alarm triggers. An all-day
event's start and end are dates and print as dates."""
import sys
from datetime import datetime, timezone

from icalendar import Calendar

with open(sys.argv[1], "rb") as f:
    cal = Calendar.from_ical(f.read())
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
