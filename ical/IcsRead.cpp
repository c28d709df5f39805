#include "ical/IcsRead.h"

#include <libical/ical.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "ical/IcsCounts.h"
#include "ical/IcsRows.h"
#include "ical/IcsText.h"
#include "ical/IcsZones.h"
#include "os/ChildRun.h"
#include "os/FileDescriptor.h"
#include "os/FileRead.h"
#include "os/Paths.h"
#include "os/RegularFile.h"
#include "schedule/Calendar.h"
#include "text/Encoding.h"
#include "text/Format.h"

namespace zentrova {
namespace {

// Occurrences taken from one event: no more fit a table.
constexpr int kMaxOccurrencesPerEvent = ScheduleTable::ScheduleCapacity;
// Rows one file may give, whatever its events: more than a merge into a full table can use
// (every entry matched plus a table of new ones), and a bound on the memory they hold.
constexpr std::size_t kMaxRows = 10 * ScheduleTable::ScheduleCapacity;

struct CalendarDeleter {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using CalendarPtr = std::unique_ptr<icalcomponent, CalendarDeleter>;

struct IteratorDeleter {
    void operator()(icalrecur_iterator* i) const { icalrecur_iterator_free(i); }
};

using ical::Row;

// The whole file, or why it is not read.
std::optional<std::string> ReadWholeFile(const std::string& path, std::size_t limit,
                                         ImportReport& report) {
    const os::FileDescriptor fd(os::OpenRegularFileForReading(path));
    if (fd.get() < 0) {
        report.error = os::FileErrorFromErrno(errno, path);
        return std::nullopt;
    }
    std::string data;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = os::ReadSome(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            report.error = os::FileErrorFromErrno(errno, path);
            report.end = ReadEnd::ReadError;
            break;
        }
        if (got == 0) return data;
        if (data.size() + static_cast<std::size_t>(got) > limit) {
            report.end = ReadEnd::TooLarge;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(got));
    }
    return std::nullopt;
}

// The UID (CP932, cut), followed by an occurrence's start when there is one.
std::string Label(const std::string& uid, const CalendarTime* start) {
    std::string label = ical::ToCp932(uid).text;
    text::CutCp932(label, 200);
    if (start) {
        label += " (" + schedule::FormatDateTime(*start) + ")";
    }
    return label;
}

// A moment as a number, to compare occurrences with EXDATE and RECURRENCE-ID values: the UTC
// second for a zoned time, the wall-clock fields read as UTC for floating times and dates.
int64_t InstantKey(const icaltimetype& t) {
    return static_cast<int64_t>(t.zone ? icaltime_as_timet_with_zone(t, t.zone)
                                       : icaltime_as_timet(t));
}

class EventReader {
public:
    EventReader(const ScheduleTable& table, std::vector<icalcomponent*> calendars, int discardPast,
                const IcsReadOptions& options, ImportReport& report)
        : calendars_(std::move(calendars)),
          discardPast_(discardPast == 1),
          limits_(options.limits),
          report_(report) {
        const CalendarTime now = table.clock().Now();
        now_ = schedule::MinuteNumber(now);
        const int32_t today = schedule::DayNumber(now);
        windowStart_ = int64_t{today} * 1440;
        windowEnd_ = (int64_t{today} + 7 * int64_t{std::max(options.horizonWeeks, 0)} + 1) * 1440;
        std::tm midnight = ToTm(now);
        midnight.tm_hour = 0;
        midnight.tm_min = 0;
        midnight.tm_sec = 0;
        midnight.tm_isdst = -1;
        // Two days early: the rule's own zone may be a day behind the local one.
        iterateFrom_ = mktime(&midnight) - 2 * 86400;
    }

    // Every event of the calendars, as rows in start order: the events of all are one file's,
    // and each event's times are read with the VTIMEZONEs of its own calendar.
    std::vector<Row> Rows() {
        ForEachEvent([this](icalcomponent* e) { CollectOverride(e); });
        ForEachEvent([this](icalcomponent* e) { ReadEvent(e); });
        std::stable_sort(rows_.begin(), rows_.end(), [](const Row& a, const Row& b) {
            return a.entry.StartStamp < b.entry.StartStamp;
        });
        return std::move(rows_);
    }

private:
    struct Event {
        std::string uid;  // CP932, for the report
        icaltimetype start;
        int64_t durationSeconds = 0;
        bool hasEnd = false;
        ScheduleEntry row;  // subject, body, methods: what every occurrence shares
        bool replaced = false;
        bool alarmMerged = false;
    };

    // An override with RECURRENCE-ID;RANGE=THISANDFUTURE: its occurrence and every later one
    // take what it holds.
    struct Tail {
        int64_t from;  // InstantKey of its RECURRENCE-ID
        icaltimetype recurrenceId;
        Event event;                        // the override's own fields
        std::optional<RowProblem> problem;  // why the override's occurrences are not taken
    };

    // Calls visit on every VEVENT, with calendar_ set to the calendar that holds it.
    template <typename Visit>
    void ForEachEvent(Visit visit) {
        for (icalcomponent* calendar : calendars_) {
            calendar_ = calendar;
            for (icalcomponent* e =
                     icalcomponent_get_first_component(calendar, ICAL_VEVENT_COMPONENT);
                 e; e = icalcomponent_get_next_component(calendar, ICAL_VEVENT_COMPONENT)) {
                visit(e);
            }
        }
    }

    void CollectOverride(icalcomponent* e) {
        icalproperty* rid = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
        if (!rid) return;
        const auto t = Resolve(rid, icalproperty_get_recurrenceid(rid));
        if (!t) return;
        overrides_.insert({Uid(e), InstantKey(*t)});
        icalparameter* range = icalproperty_get_first_parameter(rid, ICAL_RANGE_PARAMETER);
        if (range && icalparameter_get_range(range) == ICAL_RANGE_THISANDFUTURE) {
            Tail tail{InstantKey(*t), *t, {}, std::nullopt};
            tail.problem = ReadFields(e, tail.event);
            tails_[tail.event.uid].push_back(std::move(tail));
        }
    }

    static std::string Uid(icalcomponent* e) {
        const char* uid = icalcomponent_get_uid(e);
        return uid ? uid : "";
    }

    // The property's time with its TZID attached (ical::FindZone). Nothing for a TZID that
    // names no zone.
    std::optional<icaltimetype> Resolve(icalproperty* p, icaltimetype t) const {
        icalparameter* param = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER);
        if (!param || t.is_date || icaltime_is_utc(t)) return t;
        icaltimezone* zone = ical::FindZone(calendar_, icalparameter_get_tzid(param));
        if (!zone) return std::nullopt;
        return icaltime_set_timezone(&t, zone);
    }

    // Whether libical dropped one of the event's recurrence properties as unreadable.
    static bool HasBrokenRecurrence(icalcomponent* e) {
        for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(e, ICAL_XLICERROR_PROPERTY)) {
            const std::string_view text = icalproperty_get_xlicerror(p);
            for (const char* name : {"RRULE", "RDATE", "EXDATE"}) {
                if (text.find(name) != std::string_view::npos) return true;
            }
        }
        return false;
    }

    void Note(RowProblem problem, const std::string& uid, const CalendarTime* start = nullptr) {
        report_.rows.push_back({0, problem, Label(uid, start)});
    }

    // What every occurrence of the event shares; else why it is not taken.
    std::optional<RowProblem> ReadFields(icalcomponent* e, Event& event) {
        event.uid = Uid(e);
        icalproperty* dtstart = icalcomponent_get_first_property(e, ICAL_DTSTART_PROPERTY);
        if (!dtstart || icaltime_is_null_time(icalproperty_get_dtstart(dtstart))) {
            return RowProblem::BadTime;
        }
        const auto start = Resolve(dtstart, icalproperty_get_dtstart(dtstart));
        if (!start) return RowProblem::UnknownTimeZone;
        event.start = *start;
        if (icalcomponent_get_status(e) == ICAL_STATUS_CANCELLED) return RowProblem::Cancelled;
        if (HasBrokenRecurrence(e)) return RowProblem::BadRecurrence;
        if (!ReadDuration(e, event)) return RowProblem::UnknownTimeZone;
        ReadTexts(e, event);
        ReadAlarms(e, event);
        return std::nullopt;
    }

    void ReadEvent(icalcomponent* e) {
        Event event;
        const bool isOverride = icalcomponent_get_first_property(e, ICAL_RECURRENCEID_PROPERTY);
        if (const std::optional<RowProblem> problem = ReadFields(e, event)) {
            // A cancelled occurrence is named by its start, the event's other faults by its UID.
            if (*problem == RowProblem::Cancelled && isOverride) {
                const CalendarTime local = ToLocal(event.start);
                Note(*problem, event.uid, &local);
            } else {
                Note(*problem, event.uid);
            }
            return;
        }

        icalproperty* rrule = icalcomponent_get_first_property(e, ICAL_RRULE_PROPERTY);
        const bool recurring =
            !isOverride && (rrule || icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY));
        if (!recurring) {
            if (rows_.size() >= kMaxRows) {
                Note(RowProblem::TooManyOccurrences, event.uid);
                return;
            }
            // An override is one occurrence of a recurring event: the horizon applies to it too.
            AddOccurrence(event, event.start, isOverride);
            return;
        }
        std::vector<icaltimetype> starts;
        if (!Expand(e, rrule, event, starts)) return;
        int taken = 0;
        for (const icaltimetype& t : starts) {
            if (taken == kMaxOccurrencesPerEvent || rows_.size() >= kMaxRows) {
                Note(RowProblem::TooManyOccurrences, event.uid);
                break;
            }
            const Tail* tail = TailOf(event.uid, InstantKey(t));
            if (tail ? AddTailOccurrence(*tail, t) : AddOccurrence(event, t, true)) ++taken;
        }
    }

    // The override of the latest RECURRENCE-ID;RANGE=THISANDFUTURE before the occurrence at
    // key, if any.
    const Tail* TailOf(const std::string& uid, int64_t key) const {
        const auto it = tails_.find(uid);
        if (it == tails_.end()) return nullptr;
        const Tail* latest = nullptr;
        for (const Tail& tail : it->second) {
            if (tail.from < key && (!latest || tail.from > latest->from)) latest = &tail;
        }
        return latest;
    }

    // An occurrence after a THISANDFUTURE override takes the override's properties, and its
    // start moves as the override moved its own.
    bool AddTailOccurrence(const Tail& tail, const icaltimetype& t) {
        if (tail.problem) {
            const CalendarTime local = ToLocal(t);
            const bool inWindow = schedule::MinuteNumber(local) >= windowStart_ &&
                                  schedule::MinuteNumber(local) < windowEnd_;
            if (inWindow) Note(*tail.problem, tail.event.uid, &local);
            return false;
        }
        return AddOccurrence(tail.event, Shifted(tail, t), true);
    }

    // t moved by what the override moved its occurrence by: the same wall-clock time when both
    // are in one zone (so that 10:00 moved to 15:00 stays 15:00 across a change of summer
    // time), else the same span of time.
    static icaltimetype Shifted(const Tail& tail, icaltimetype t) {
        const icaltimetype& from = tail.recurrenceId;
        const icaltimetype& to = tail.event.start;
        int64_t seconds = InstantKey(to) - InstantKey(from);
        if (from.zone == to.zone) {
            seconds = icaltime_as_timet(ToFloating(to)) - icaltime_as_timet(ToFloating(from));
        } else {
            t = icaltime_convert_to_zone(t, icaltimezone_get_utc_timezone());
        }
        icaltime_adjust(&t, static_cast<int>(seconds / 86400), 0, 0,
                        static_cast<int>(seconds % 86400));
        return t;
    }

    // DTEND, else DURATION, as a length; false for a DTEND in an unknown zone.
    bool ReadDuration(icalcomponent* e, Event& event) {
        if (event.start.is_date) {
            event.durationSeconds = AllDayLength(e, event.start);
            return true;  // an all-day event has no end time
        }
        if (icalproperty* p = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)) {
            const auto end = Resolve(p, icalproperty_get_dtend(p));
            if (!end) return false;
            if (end->is_date) return true;
            event.durationSeconds = InstantKey(*end) - InstantKey(event.start);
            if (!end->zone && event.start.zone) {
                event.durationSeconds =
                    icaltime_as_timet(*end) - icaltime_as_timet(ToFloating(event.start));
            }
            event.hasEnd = true;
        } else if (icalproperty* d = icalcomponent_get_first_property(e, ICAL_DURATION_PROPERTY)) {
            event.durationSeconds = icaldurationtype_as_int(icalproperty_get_duration(d));
            event.hasEnd = true;
        }
        return true;
    }

    // How long an all-day event lasts, for an alarm related to its end: to DTEND's date, else
    // for its DURATION, else (as RFC 5545 has it) one day.
    static int64_t AllDayLength(icalcomponent* e, const icaltimetype& start) {
        int64_t length = 0;
        if (icalproperty* p = icalcomponent_get_first_property(e, ICAL_DTEND_PROPERTY)) {
            length =
                icaltime_as_timet(ToFloating(icalproperty_get_dtend(p))) - icaltime_as_timet(start);
        } else if (icalproperty* d = icalcomponent_get_first_property(e, ICAL_DURATION_PROPERTY)) {
            length = icaldurationtype_as_int(icalproperty_get_duration(d));
        }
        return length > 0 ? length : 86400;
    }

    static icaltimetype ToFloating(icaltimetype t) {
        t.zone = nullptr;
        return t;
    }

    void ReadTexts(icalcomponent* e, Event& event) {
        const char* summary = icalcomponent_get_summary(e);
        const char* description = icalcomponent_get_description(e);
        const char* location = icalcomponent_get_location(e);
        ical::Converted subject = ical::ToCp932(summary ? summary : "");
        ical::Converted body =
            ical::BodyFromText(location ? location : "", description ? description : "");
        event.row.Subject = std::move(subject.text);
        event.row.Body = std::move(body.text);
        event.replaced = subject.replaced || body.replaced;
        ReadOwnProperties(e, event.row);
    }

    // What an export of ours carries beyond RFC 5545: options and the entry's own addresses.
    static void ReadOwnProperties(icalcomponent* e, ScheduleEntry& row) {
        for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_X_PROPERTY); p;
             p = icalcomponent_get_next_property(e, ICAL_X_PROPERTY)) {
            const char* name = icalproperty_get_x_name(p);
            const char* value = icalproperty_get_x(p);
            if (!name || !value) continue;
            const std::string_view n(name);
            if (n == ical::kOptionsProperty) {
                // Which source an entry came from is the reader's caller's to say, never the
                // file's.
                row.Options = static_cast<uint16_t>(std::strtoul(value, nullptr, 10) &
                                                    ~(ImportMark | kSourceBits));
            } else if (n == ical::kToProperty) {
                row.To = ical::ToCp932(value).text;
            } else if (n == ical::kCcProperty) {
                row.Cc = ical::ToCp932(value).text;
            } else if (n == ical::kBccProperty) {
                row.Bcc = ical::ToCp932(value).text;
            }
        }
    }

    // VALARMs whose trigger maps to one of the entry's own methods.
    void ReadAlarms(icalcomponent* e, Event& event) {
        std::map<uint16_t, int64_t> leads;  // method -> lead in seconds
        for (icalcomponent* a = icalcomponent_get_first_component(e, ICAL_VALARM_COMPONENT); a;
             a = icalcomponent_get_next_component(e, ICAL_VALARM_COMPONENT)) {
            icalproperty* p = icalcomponent_get_first_property(a, ICAL_TRIGGER_PROPERTY);
            if (!p) continue;
            const ical::Alarm alarm = AlarmOf(a, p, event);
            auto [it, inserted] = leads.insert({alarm.method, alarm.leadSeconds});
            if (inserted) continue;
            event.alarmMerged = true;  // the same method twice: the earlier reminder stays
            it->second = std::max(it->second, alarm.leadSeconds);
        }
        for (const auto& [method, lead] : leads) {
            event.row.Methods |= method;
            if (method == SetDays) event.row.DaysBefore = static_cast<int32_t>(lead / 86400);
            if (method == SetTime) event.row.TimeBeforeMinutes = static_cast<int32_t>(lead / 60);
        }
    }

    ical::Alarm AlarmOf(icalcomponent* alarm, icalproperty* p, const Event& event) {
        // An all-day event's triggers count from 00:00 of its day, as its producer means them;
        // the entry starts kAllDayStartMinute later, and its leads count from there.
        const int64_t dayStartToStart = event.start.is_date ? int64_t{kAllDayStartMinute} * 60 : 0;
        const icaltriggertype trigger = icalproperty_get_trigger(p);
        if (std::optional<ical::Alarm> own = ical::OwnAlarm(alarm)) {
            own->leadSeconds += dayStartToStart;
            return *own;
        }
        int64_t lead = 0;  // before DTSTART
        bool wholeDays = false;
        if (!icaltime_is_null_time(trigger.time)) {
            // An absolute trigger: the lead is its distance to the start.
            icaltimetype at = trigger.time;
            if (!icaltime_is_utc(at)) at = ToFloating(at);
            const int64_t startKey =
                at.zone ? StartInstant(event.start) : icaltime_as_timet(ToFloating(event.start));
            lead = startKey - InstantKey(at);
        } else {
            const int64_t offset = icaldurationtype_as_int(trigger.duration);
            icalparameter* related = icalproperty_get_first_parameter(p, ICAL_RELATED_PARAMETER);
            if (related && icalparameter_get_related(related) == ICAL_RELATED_END) {
                lead = -(offset + event.durationSeconds);
            } else {
                const icaldurationtype& d = trigger.duration;
                lead = -offset;
                wholeDays = d.hours == 0 && d.minutes == 0 && d.seconds == 0;
            }
        }
        // Whole days before are the day's notices at the daily time, for any event.
        if (wholeDays && lead > 0) return ical::AlarmFromLead(lead, true);
        return ical::AlarmFromLead(lead + dayStartToStart, false);
    }

    // The UTC second a start stands for: a date's day begins at 00:00 local time.
    static int64_t StartInstant(const icaltimetype& start) {
        if (!start.is_date) return InstantKey(start);
        std::tm midnight{};
        midnight.tm_year = start.year - 1900;
        midnight.tm_mon = start.month - 1;
        midnight.tm_mday = start.day;
        midnight.tm_isdst = -1;
        return static_cast<int64_t>(mktime(&midnight));
    }

    // The starts of the occurrences within the horizon: the rule's, the RDATEs, less EXDATEs
    // and overridden occurrences. false when the event was reported instead.
    bool Expand(icalcomponent* e, icalproperty* rrule, const Event& event,
                std::vector<icaltimetype>& starts) {
        std::map<int64_t, icaltimetype> found;
        if (rrule) {
            const icalrecurrencetype rule = icalproperty_get_rrule(rrule);
            std::unique_ptr<icalrecur_iterator, IteratorDeleter> it(
                rule.freq == ICAL_NO_RECURRENCE ? nullptr
                                                : icalrecur_iterator_new(rule, event.start));
            if (!it) {
                Note(RowProblem::BadRecurrence, event.uid);
                return false;
            }
            if (rule.count == 0) {
                // Without COUNT the rule can start near today instead of at DTSTART.
                icaltimetype from = icaltime_from_timet_with_zone(
                    iterateFrom_, event.start.is_date,
                    event.start.zone ? event.start.zone : icaltimezone_get_utc_timezone());
                from.zone = event.start.zone;
                if (icaltime_compare(from, event.start) > 0) {
                    icalrecur_iterator_set_start(it.get(), from);
                }
            }
            // Counted before each step: one that finds nothing for years costs as much as one
            // that finds a time.
            for (int64_t eventSteps = 0;; ++eventSteps, ++steps_) {
                if (eventSteps >= limits_.stepsPerEvent || steps_ >= limits_.stepsPerFile) {
                    Note(RowProblem::RecurrenceSteps, event.uid);
                    break;
                }
                const icaltimetype t = icalrecur_iterator_next(it.get());
                if (icaltime_is_null_time(t)) break;
                // One more than is taken, so that the taking tells that some were left out.
                if (found.size() > static_cast<std::size_t>(kMaxOccurrencesPerEvent)) break;
                const int64_t minute = schedule::MinuteNumber(ToLocal(t));
                if (minute >= windowEnd_) break;
                // A rule with COUNT starts at DTSTART: what lies before the window would
                // otherwise fill the bound above and leave the window empty.
                if (minute < windowStart_) continue;
                found.insert({InstantKey(t), t});
            }
        }
        for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(e, ICAL_RDATE_PROPERTY)) {
            const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
            const icaltimetype raw =
                icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time;
            if (const auto t = Resolve(p, raw)) found.insert({InstantKey(*t), *t});
        }
        for (icalproperty* p = icalcomponent_get_first_property(e, ICAL_EXDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(e, ICAL_EXDATE_PROPERTY)) {
            if (const auto t = Resolve(p, icalproperty_get_exdate(p))) found.erase(InstantKey(*t));
        }
        for (const auto& [key, t] : found) {
            if (!overrides_.contains({event.uid, key})) starts.push_back(t);
        }
        return true;
    }

    // Local wall-clock time of a start: converted from its zone, as written when floating,
    // kAllDayStartMinute on its day for a date.
    static CalendarTime ToLocal(const icaltimetype& t) {
        if (t.zone && !t.is_date) {
            const time_t at = icaltime_as_timet_with_zone(t, t.zone);
            std::tm zoned{};
            localtime_r(&at, &zoned);
            CalendarTime local = FromTm(zoned);
            local.second = 0;
            return local;
        }
        CalendarTime local;
        local.year = t.year;
        local.month = t.month;
        local.day = t.day;
        local.hour = t.is_date ? kAllDayStartMinute / 60 : t.hour;
        local.minute = t.is_date ? kAllDayStartMinute % 60 : t.minute;
        return local;
    }

    // One row for the occurrence starting at t; false when it was not taken.
    bool AddOccurrence(const Event& event, const icaltimetype& t, bool occurrence) {
        ScheduleEntry row = event.row;
        row.Start = ToLocal(t);
        // A date libical took from a malformed value (month 40 of "2008 405") is none either.
        if (row.Start.year > 2099 || !schedule::DateInRange(row.Start) ||
            !schedule::TimeInRange(row.Start)) {
            Note(RowProblem::OutOfRange, event.uid, &row.Start);
            return false;
        }
        row.Start.weekday = schedule::Weekday(schedule::DayNumber(row.Start));
        row.StartStamp = schedule::MinuteNumber(row.Start);
        if (occurrence && (row.StartStamp < windowStart_ || row.StartStamp >= windowEnd_)) {
            return false;  // outside the horizon: a later re-read takes it
        }
        // The entry stands for its whole day when its start is a date, and is past only with it.
        row.Options =
            static_cast<uint16_t>(t.is_date ? row.Options | AllDay : row.Options & ~AllDay);
        const bool past = t.is_date ? row.StartStamp / 1440 < now_ / 1440 : row.StartStamp < now_;
        if (discardPast_ && past) {
            Note(RowProblem::InPast, event.uid, &row.Start);
            return false;
        }
        if (event.hasEnd && !t.is_date) {
            const int64_t endMinute = int64_t{row.StartStamp} + event.durationSeconds / 60;
            // An end on another day leaves the end time empty, as a CSV row without one; so does
            // an occurrence on a date, an all-day one, in an event of times.
            if (endMinute >= row.StartStamp && endMinute / 1440 == row.StartStamp / 1440) {
                row.EndHour = static_cast<int32_t>(endMinute % 1440 / 60);
                row.EndMinute = static_cast<int32_t>(endMinute % 60);
            }
        }
        if (event.replaced) Note(RowProblem::CharactersReplaced, event.uid, &row.Start);
        if (event.alarmMerged) Note(RowProblem::AlarmMerged, event.uid, &row.Start);
        std::string label = Label(event.uid, &row.Start);
        rows_.push_back({std::move(row), std::move(label)});
        return true;
    }

    const std::vector<icalcomponent*> calendars_;
    icalcomponent* calendar_ = nullptr;  // the one whose event is being read
    const bool discardPast_;
    const IcsLimits limits_;
    ImportReport& report_;
    int64_t now_ = 0;
    int64_t windowStart_ = 0;
    int64_t windowEnd_ = 0;
    time_t iterateFrom_ = 0;
    int64_t steps_ = 0;
    std::set<std::pair<std::string, int64_t>> overrides_;  // (UID, RECURRENCE-ID)
    std::map<std::string, std::vector<Tail>> tails_;       // by UID
    std::vector<Row> rows_;
};

}  // namespace

// Parses and expands the calendar: the part of a read that libical does, and so the part that
// runs in a child process.
ical::Expansion ical::ExpandCalendar(const ScheduleTable& table, const std::string& data,
                                     int discardPast, const IcsReadOptions& options) {
    ical::Expansion expansion;
    icalerror_set_errors_are_fatal(0);
    const ical::CalendarLayout layout = ical::LayOut(data, options.limits);
    std::vector<CalendarPtr> parsed;
    std::vector<icalcomponent*> calendars;
    for (const ical::CalendarSpan& span : layout.calendars) {
        std::string text = data.substr(span.begin, span.end - span.begin);
        if (!span.closed) text += "\r\nEND:VCALENDAR\r\n";
        CalendarPtr& calendar = parsed.emplace_back(icalparser_parse_string(text.c_str()));
        if (!calendar || icalcomponent_isa(calendar.get()) != ICAL_VCALENDAR_COMPONENT) {
            return expansion;
        }
        calendars.push_back(calendar.get());
    }
    if (calendars.empty()) return expansion;
    expansion.calendar = true;
    ImportReport notes;
    expansion.rows = EventReader(table, std::move(calendars), discardPast, options, notes).Rows();
    expansion.notes = std::move(notes.rows);
    return expansion;
}

namespace {

ReadEnd EndOf(os::ChildEnd end) {
    switch (end) {
        case os::ChildEnd::TimeLimit:
            return ReadEnd::TimeLimit;
        case os::ChildEnd::MemoryLimit:
            return ReadEnd::MemoryLimit;
        case os::ChildEnd::Stopped:
            return ReadEnd::Interrupted;
        case os::ChildEnd::Done:
        case os::ChildEnd::Crashed:
        case os::ChildEnd::NotStarted:
            break;
    }
    return ReadEnd::ReaderFailed;
}

}  // namespace

ImportReport ReadScheduleIcs(ScheduleTable& table, ScheduleTable::ReadMode mode,
                             const std::string& path, int discardPast,
                             const IcsReadOptions& options) {
    ImportReport outcome;
    outcome.encoding = CsvEncoding::ICalendar;
    const std::optional<std::string> data = ReadWholeFile(path, options.limits.fileBytes, outcome);
    if (!data) return outcome;
    std::optional<std::vector<ical::Row>> rows =
        ical::ExpandBytes(table, *data, discardPast, options, outcome);
    // Every row is built before the table is touched, so a read never leaves half a table.
    if (rows) ical::TakeRows(table, mode, *rows, outcome);
    return outcome;
}

std::optional<std::vector<ical::Row>> ical::ExpandBytes(const ScheduleTable& table,
                                                        const std::string& bytes, int discardPast,
                                                        const IcsReadOptions& options,
                                                        ImportReport& outcome) {
    outcome.encoding = CsvEncoding::ICalendar;
    const IcsLimits& limits = options.limits;
    const std::string* const data = &bytes;
    if (bytes.size() > limits.fileBytes) {
        outcome.end = ReadEnd::TooLarge;
        return std::nullopt;
    }
    if (const ReadEnd refused = ical::RefusalOf(ical::CountContent(*data), limits);
        refused != ReadEnd::EndOfFile) {
        outcome.end = refused;
        return std::nullopt;
    }
    // A stream whose components do not nest is refused here, where its line can be told.
    if (const ical::CalendarLayout layout = ical::LayOut(*data, limits); layout.faultLine != 0) {
        outcome.end = ReadEnd::NotCalendar;
        outcome.stopLine = layout.faultLine;
        outcome.missingLine = layout.missing;
        return std::nullopt;
    }
    // The converter and ICU's zone names made ready here, before the fork: the child then needs
    // no gconv module or ICU data loaded, and so no loader lock that another thread of the
    // program may hold at the fork.
    ical::ToCp932("");
    ical::PrepareZoneNames();
    const os::ChildResult child = os::RunInChild(
        [&] { return ical::Encode(ical::ExpandCalendar(table, *data, discardPast, options)); },
        {limits.cpuSeconds, limits.memoryBytes, limits.waitSeconds});
    std::optional<ical::Expansion> expansion;
    if (child.end == os::ChildEnd::Done) expansion = ical::Decode(child.output);
    if (!expansion) {
        outcome.end = EndOf(child.end);
        return std::nullopt;
    }
    if (!expansion->calendar) {
        outcome.end = ReadEnd::NotCalendar;
        return std::nullopt;
    }
    outcome.rows = std::move(expansion->notes);
    return std::move(expansion->rows);
}

}  // namespace zentrova
