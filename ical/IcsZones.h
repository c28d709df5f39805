#pragma once

#include <libical/ical.h>

// Where the reader finds the zone a TZID names.
namespace zentrova::ical {

// The calendar's own VTIMEZONE of that name first, else the system's zone of that name, else
// the zone a Windows zone name stands for ("Tokyo Standard Time", as older Outlook exports write
// without a VTIMEZONE), through the CLDR mapping that ICU holds. Nothing for a name none knows.
icaltimezone* FindZone(icalcomponent* calendar, const char* tzid);

// Loads ICU's mapping of Windows zone names in the calling process. The reader calls it before
// it forks its child, so that the child finds it loaded and takes no lock for it that another
// thread may have held at the fork.
void PrepareZoneNames();

}  // namespace zentrova::ical
