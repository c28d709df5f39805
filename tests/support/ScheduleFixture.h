#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "schedule/Calendar.h"
#include "schedule/ScheduleTable.h"
#include "support/CalendarTimes.h"
#include "support/FakeClock.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// UTF-8 test text as the CP932 the system holds.
inline std::string Sj(const std::string& utf8) { return text::Utf8ToCp932(utf8); }
inline std::string Utf8(const std::string& cp932) { return text::Cp932ToUtf8(cp932); }

// True when s is a script string expression as the mail script takes it: quoted strings
// (a quote inside doubled) joined by " & VbCrLf & ", and whole CP932 characters only.
inline bool IsValidExpression(const std::string& s) {
    static const std::string join = " & VbCrLf & ";
    std::size_t i = 0;
    for (;;) {
        if (i >= s.size() || s[i] != '"') return false;
        ++i;
        for (;;) {
            if (i >= s.size()) return false;
            if (s[i] == '"') {
                if (i + 1 < s.size() && s[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            ++i;
        }
        if (i == s.size()) break;
        if (s.compare(i, join.size(), join) != 0) return false;
        i += join.size();
    }
    std::size_t replaced = 0;
    text::Cp932ToUtf8(s, &replaced);
    return replaced == 0;
}

// A table filled by hand: entries are appended with their start stamp set as the reader sets it.
class ScheduleFixture : public ::testing::Test {
protected:
    ScheduleEntry& Add(const CalendarTime& start, uint16_t methods = 0,
                       const std::string& subjectUtf8 = "x") {
        ScheduleEntry& entry = table.Entries[table.Count++];
        entry = ScheduleEntry{};
        entry.Start = start;
        entry.StartStamp = schedule::MinuteNumber(start);
        entry.Methods = methods;
        entry.Subject = Sj(subjectUtf8);
        return entry;
    }

    FakeClock clock{2008, 4, 2, 9, 0};
    ScheduleTable table{clock};
};

}  // namespace zentrova::testing
