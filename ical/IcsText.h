#pragma once

#include <libical/ical.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pieces both directions of the iCalendar mapping share: texts between UTF-8 and the
// entry's CP932 forms, and alarms between TRIGGERs and the entry's methods.
namespace zentrova::ical {

// Properties only Zentrova writes, so that an export reads back as the same table: the method
// an alarm stands for (VALARM), and the entry's options and own addresses (VEVENT).
inline constexpr char kMethodProperty[] = "X-ZENTROVA-METHOD";
inline constexpr char kOptionsProperty[] = "X-ZENTROVA-OPTIONS";
inline constexpr char kToProperty[] = "X-ZENTROVA-TO";
inline constexpr char kCcProperty[] = "X-ZENTROVA-CC";
inline constexpr char kBccProperty[] = "X-ZENTROVA-BCC";

struct Converted {
    std::string text;       // CP932
    bool replaced = false;  // characters CP932 cannot hold became "〓"
};

// UTF-8 text to CP932, cut to the reader's field limit on a character boundary.
Converted ToCp932(std::string_view utf8);
// The entry's body from LOCATION (on a line of its own at the top when present) and
// DESCRIPTION: line breaks become LineBreakMarker and double quotes are doubled.
Converted BodyFromText(std::string_view location, std::string_view description);
// The body back as plain UTF-8 text with line feeds.
std::string TextFromBody(std::string_view body);

struct Alarm {
    uint16_t method = 0;      // one MethodBit
    int64_t leadSeconds = 0;  // how long before the start it is due
};

// The method for a reminder leadSeconds before the start: none or after the start AtTime,
// whole days (when the trigger was written in days) DayBefore or SetDays, else SetTime.
Alarm AlarmFromLead(int64_t leadSeconds, bool wholeDays);
// The alarm as Zentrova wrote it (kMethodProperty), or nothing for anyone else's.
std::optional<Alarm> OwnAlarm(icalcomponent* valarm);
// A VALARM for one of an entry's methods.
icalcomponent* NewAlarm(uint16_t method, int64_t leadSeconds, const std::string& subjectUtf8);

}  // namespace zentrova::ical
