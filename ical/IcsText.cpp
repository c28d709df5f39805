/*
 * Converts between calendar text in UTF-8 and the entry's CP932 fields, and maps alarms between
 * VALARM triggers and the entry's method bits. Characters CP932 cannot hold become a marker, and
 * every text is cut to the field limit. The body joins LOCATION and DESCRIPTION into script text
 * with doubled quotes and line-break markers. The reader and the writer share one table of method
 * names, so an alarm Zentrova writes is recognised when read back.
 */
#include "ical/IcsText.h"

#include <array>
#include <cstring>

#include "schedule/ScheduleCsvFormat.h"
#include "schedule/ScheduleEntry.h"
#include "script/ScriptText.h"
#include "text/Encoding.h"
#include "text/Literal.h"
#include "text/Quotes.h"

namespace zentrova::ical {
namespace {

struct MethodName {
    uint16_t method;
    const char* name;
};
constexpr std::array<MethodName, 5> kMethodNames{{
    {AtTime, "AtTime"},
    {OnDay, "OnDay"},
    {DayBefore, "DayBefore"},
    {SetDays, "SetDays"},
    {SetTime, "SetTime"},
}};

Converted Convert(std::string_view utf8, bool body) {
    std::size_t replaced = 0;
    std::string cp932 = text::Utf8ToCp932(utf8, &replaced, "〓"_sj);
    // The body is measured as script text, the other fields as plain CP932 characters.
    const std::size_t fits = body ? script::ScriptTextPrefixLength(cp932, schedule::kFieldLimit)
                                  : text::Cp932PrefixLength(cp932, schedule::kFieldLimit);
    cp932.resize(fits);
    return {std::move(cp932), replaced != 0};
}

}  // namespace

Converted ToCp932(std::string_view utf8) { return Convert(utf8, false); }

Converted BodyFromText(std::string_view location, std::string_view description) {
    std::string text(location);
    // The separator goes in only when both parts have text: LOCATION "Room 3" with no DESCRIPTION
    // gives "Room 3" with no trailing break.
    if (!text.empty() && !description.empty()) text += '\n';
    text += description;
    // Each line as script text; CR LF, CR and LF each end a line.
    const std::string_view all(text);
    std::string body;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = all.find_first_of("\r\n", from);
        // On the last line end is npos, and substr takes everything that remains.
        text::AppendDoublingQuotes(body, all.substr(from, end - from));
        if (end == std::string_view::npos) break;
        body += LineBreakMarker;
        // "a\r\nb" gives a, a marker, then b: CR LF is skipped as one break of two characters, and
        // a lone CR or LF as one.
        from = end + (all.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return Convert(body, true);
}

std::string TextFromBody(std::string_view body) {
    return text::Cp932ToUtf8(script::ScriptTextToPlain(body, "\n"));
}

Alarm AlarmFromLead(int64_t leadSeconds, bool wholeDays) {
    // A lead of zero or less means at or after the start, and gives AtTime with no lead.
    if (leadSeconds <= 0) return {AtTime, 0};
    // With whole days, 86400 gives DayBefore and 172800 gives SetDays; 90000 is not whole days and
    // gives SetTime.
    if (wholeDays && leadSeconds % 86400 == 0) {
        return {leadSeconds == 86400 ? DayBefore : SetDays, leadSeconds};
    }
    return {SetTime, leadSeconds};
}

std::optional<Alarm> OwnAlarm(icalcomponent* valarm) {
    // Before the loop: a component has one property iterator, and a lookup inside the loop would
    // take it back to the trigger, so that a method of no known name was met again and again.
    icalproperty* trigger = icalcomponent_get_first_property(valarm, ICAL_TRIGGER_PROPERTY);
    for (icalproperty* p = icalcomponent_get_first_property(valarm, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(valarm, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(p);
        const char* value = icalproperty_get_x(p);
        if (!name || !value || std::strcmp(name, kMethodProperty) != 0) continue;
        // An own marker with no TRIGGER gives no alarm at all.
        if (!trigger) return std::nullopt;
        // A trigger before the start is a negative duration, so -PT15M becomes a lead of 900
        // seconds.
        const int64_t lead = -icaldurationtype_as_int(icalproperty_get_trigger(trigger).duration);
        for (const MethodName& m : kMethodNames) {
            // A value of no known name falls through to the next X property.
            if (std::strcmp(value, m.name) == 0) return Alarm{m.method, lead};
        }
    }
    return std::nullopt;
}

icalcomponent* NewAlarm(uint16_t method, int64_t leadSeconds, const std::string& subjectUtf8) {
    icaltriggertype trigger{};
    trigger.time = icaltime_null_time();
    // The lead is negated so the alarm comes before the start.
    trigger.duration = icaldurationtype_from_int(static_cast<int>(-leadSeconds));
    icalcomponent* alarm = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
    icalcomponent_add_property(alarm, icalproperty_new_description(subjectUtf8.c_str()));
    // A method with no entry in the table gets no marker property, so OwnAlarm will not know the
    // alarm as its own.
    for (const MethodName& m : kMethodNames) {
        if (m.method != method) continue;
        icalproperty* own = icalproperty_new_x(m.name);
        icalproperty_set_x_name(own, kMethodProperty);
        icalcomponent_add_property(alarm, own);
    }
    return alarm;
}

}  // namespace zentrova::ical
