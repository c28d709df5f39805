#pragma once

#include <cstdint>

namespace zentrova {

// Notification methods: bits of an entry's Methods, SentState and TestSentState and of the
// notice settings' NoticeMethods. They sit beside the ports because the settings records and
// the schedule table, which do not depend on each other, both hold them.
enum MethodBit : uint16_t {
    AtTime = 1,            // at the scheduled date and time
    OnDay = 2,             // on the scheduled day
    DayBefore = 4,         // one day before
    SetDays = 8,           // the entry's DaysBefore days before
    SetTime = 16,          // the entry's TimeBeforeMinutes before
    SettingsSetDays = 32,  // the notice settings' day count before
    SettingsSetTime = 64,  // the notice settings' minute count before
};

}  // namespace zentrova
