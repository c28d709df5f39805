#include "ical/IcsWrite.h"

#include <libical/ical.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>

#include "ical/IcsText.h"
#include "os/AtomicFile.h"
#include "os/Paths.h"
#include "os/RegularFile.h"
#include "schedule/Calendar.h"
#include "script/ScriptText.h"
#include "text/Encoding.h"
#include "text/Format.h"

namespace zentrova {
namespace {

struct CalendarDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};

// FNV-1a: a UID must not change between two exports of the same appointment.
uint32_t Fingerprint(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

icaltimetype WallTime(const CalendarTime& day, int hour, int minute, icaltimezone* zone) {
    icaltimetype t = icaltime_null_time();
    t.year = day.year;
    t.month = day.month;
    t.day = day.day;
    t.hour = hour;
    t.minute = minute;
    t.zone = zone;
    return t;
}

// The zone's plain name (Asia/Tokyo), as other calendar programs look a TZID up. libical's own
// id puts a prefix of its own before it, which none of them knows: calcurse took such times as
// UTC.
const char* ZoneId(icaltimezone* zone) { return icaltimezone_get_location(zone); }

void AddLocalTime(icalcomponent* event, icalproperty* p, icaltimezone* zone) {
    if (zone) icalproperty_add_parameter(p, icalparameter_new_tzid(ZoneId(zone)));
    icalcomponent_add_property(event, p);
}

void AddX(icalcomponent* event, const char* name, const std::string& utf8) {
    if (utf8.empty()) return;
    icalproperty* p = icalproperty_new_x(utf8.c_str());
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(event, p);
}

// An end before the start is on the next day (an overnight entry): a DTEND before DTSTART made
// khal refuse the whole file. An end at the start gets no DTEND, which RFC 5545 reads as no
// length, since calcurse refuses an end that is not later than the start.
void AddEnd(icalcomponent* event, const ScheduleEntry& e, icaltimezone* zone) {
    if (e.EndHour < 0 || e.EndMinute < 0) return;
    const int32_t start = schedule::MinuteOfDay(e.Start);
    const int32_t end = e.EndHour * 60 + e.EndMinute;
    if (end == start) return;
    icaltimetype t = WallTime(e.Start, e.EndHour, e.EndMinute, zone);
    if (end < start) icaltime_adjust(&t, 1, 0, 0, 0);
    AddLocalTime(event, icalproperty_new_dtend(t), zone);
}

// An all-day entry as the date it stands for, DTEND the next day: a one-day event, which
// calendar programs show as the day rather than as its 09:00 start. A date has no zone.
void AddAllDayDates(icalcomponent* event, const CalendarTime& day) {
    icaltimetype date = icaltime_null_date();
    date.year = day.year;
    date.month = day.month;
    date.day = day.day;
    icalcomponent_add_property(event, icalproperty_new_dtstart(date));
    icaltime_adjust(&date, 1, 0, 0, 0);
    icalcomponent_add_property(event, icalproperty_new_dtend(date));
}

// How long after the moment its alarms count from an entry starts: an all-day event's alarms
// count from 00:00 of its day (as the reader takes them back), any other's from its start.
int64_t AlarmBaseToStart(const ScheduleEntry& e) {
    if (!(e.Options & AllDay)) return 0;
    return (int64_t{e.Start.hour} * 60 + e.Start.minute) * 60;
}

icalcomponent* NewEvent(const ScheduleEntry& e, const std::string& uid, icaltimezone* zone) {
    icalcomponent* event = icalcomponent_new(ICAL_VEVENT_COMPONENT);
    icalcomponent_add_property(event, icalproperty_new_uid(uid.c_str()));
    icalcomponent_add_property(event, icalproperty_new_dtstamp(icaltime_from_timet_with_zone(
                                          std::time(nullptr), 0, icaltimezone_get_utc_timezone())));
    if (e.Options & AllDay) {
        AddAllDayDates(event, e.Start);
    } else {
        AddLocalTime(
            event, icalproperty_new_dtstart(WallTime(e.Start, e.Start.hour, e.Start.minute, zone)),
            zone);
        AddEnd(event, e, zone);
    }
    const std::string subject = text::Cp932ToUtf8(script::SubjectOnOneLine(e.Subject));
    icalcomponent_add_property(event, icalproperty_new_summary(subject.c_str()));
    const std::string body = ical::TextFromBody(e.Body);
    if (!body.empty())
        icalcomponent_add_property(event, icalproperty_new_description(body.c_str()));
    // The transient mark of the latest read stays in memory, as in the CSV writer.
    if (const int options = e.Options & ~ImportMark & ~kSourceBits; options != 0) {
        AddX(event, ical::kOptionsProperty, std::to_string(options));
    }
    AddX(event, ical::kToProperty, text::Cp932ToUtf8(e.To));
    AddX(event, ical::kCcProperty, text::Cp932ToUtf8(e.Cc));
    AddX(event, ical::kBccProperty, text::Cp932ToUtf8(e.Bcc));
    const std::array<std::pair<uint16_t, int64_t>, 5> methods{{
        {AtTime, 0},
        {OnDay, 0},
        {DayBefore, 86400},
        {SetDays, int64_t{e.DaysBefore} * 86400},
        {SetTime, int64_t{e.TimeBeforeMinutes} * 60},
    }};
    for (const auto& [method, lead] : methods) {
        if (e.Methods & method) {
            icalcomponent_add_component(
                event, ical::NewAlarm(method, lead - AlarmBaseToStart(e), subject));
        }
    }
    return event;
}

// The zone's VTIMEZONE from a day before the first entry on: the system's zone data reaches
// back to the 19th century in forms (seconds in offsets, rules ending in another zone's
// time) that other calendar programs refuse, and the entries need none of that history.
icalcomponent* ZoneFrom(icaltimezone* zone, const ScheduleTable& table, const int32_t* order) {
    icalcomponent* vtimezone = icalcomponent_new_clone(icaltimezone_get_component(zone));
    if (icalproperty* id = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY)) {
        icalproperty_set_tzid(id, ZoneId(zone));
    }
    icaltimetype from = icaltime_today();
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& e = table.Entries[order[i]];
        if ((e.Options & Excluded) || SourceOf(e.Options) != 0) continue;
        from = WallTime(e.Start, e.Start.hour, e.Start.minute, zone);
        break;
    }
    from = icaltime_convert_to_zone(from, icaltimezone_get_utc_timezone());
    icaltime_adjust(&from, -1, 0, 0, 0);
    icaltimezone_truncate_vtimezone(vtimezone, from, icaltime_null_time(), 0);
    return vtimezone;
}

}  // namespace

std::string LocalZoneName() {
    std::string name;
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        name = tz[0] == ':' ? tz + 1 : tz;
    } else {
        name = os::ReadSymbolicLink("/etc/localtime").value_or(std::string());
    }
    if (const std::size_t at = name.find("zoneinfo/"); at != std::string::npos) {
        name.erase(0, at + 9);
    }
    return name;
}

os::FileStatus WriteScheduleIcs(ScheduleTable& table, const std::string& path) {
    const std::string zoneName = LocalZoneName();
    icaltimezone* zone =
        zoneName.empty() ? nullptr : icaltimezone_get_builtin_timezone(zoneName.c_str());
    std::unique_ptr<icalcomponent, CalendarDeleter> calendar(
        icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid("-//Brindleco//Zentrova//JA"));
    std::array<int32_t, ScheduleTable::ScheduleCapacity> order;
    table.OrderByStart(order.data());
    if (zone) icalcomponent_add_component(calendar.get(), ZoneFrom(zone, table, order.data()));
    std::map<std::string, int> uses;  // two entries alike still get two UIDs
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& e = table.Entries[order[i]];
        if ((e.Options & Excluded) || SourceOf(e.Options) != 0) continue;
        std::string uid = text::Format("%04d%02d%02dT%02d%02d-%08x@zentrova", e.Start.year,
                                       e.Start.month, e.Start.day, e.Start.hour, e.Start.minute,
                                       Fingerprint(e.Subject + '\n' + std::to_string(e.EndHour) +
                                                   ':' + std::to_string(e.EndMinute)));
        if (const int n = uses[uid]++; n > 0) uid.insert(uid.find('@'), "-" + std::to_string(n));
        icalcomponent_add_component(calendar.get(), NewEvent(e, uid, zone));
    }
    char* text = icalcomponent_as_ical_string_r(calendar.get());
    const std::string out = text ? text : "";
    free(text);
    os::AtomicFile file(path);
    if (!file.Open() || !file.Write(out) || !file.Commit()) return file.Error();
    table.AfterWrite();
    return os::FileDone();
}

}  // namespace zentrova
