#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ical/ScheduleFiles.h"
#include "schedule/ScheduleTable.h"
#include "support/FakeClock.h"
#include "text/Encoding.h"
#include "text/Format.h"

namespace zentrova::testing {

// Runs a test under a given local zone and gives the previous one back afterwards.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) {
        if (const char* old = getenv("TZ")) old_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedZone() {
        if (hadOld_) {
            setenv("TZ", old_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

private:
    std::string old_;
    bool hadOld_ = false;
};

// A calendar around the given VEVENTs (and VTIMEZONEs), with CR LF line ends.
inline std::string Calendar(const std::string& body) {
    std::string text =
        "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Test//Fixture//EN\n" + body + "END:VCALENDAR\n";
    std::string crlf;
    for (char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    return crlf;
}

// An entry in the short line the case tables compare: start, end, subject, methods and leads.
inline std::string Brief(const ScheduleEntry& e) {
    std::string end =
        e.EndHour < 0 ? std::string("--:--") : text::Format("%02d:%02d", e.EndHour, e.EndMinute);
    return text::Format("%04d/%02d/%02d %02d:%02d-%s %s m=%d d=%d t=%d", e.Start.year,
                        e.Start.month, e.Start.day, e.Start.hour, e.Start.minute, end.c_str(),
                        text::Cp932ToUtf8(e.Subject).c_str(), e.Methods, e.DaysBefore,
                        e.TimeBeforeMinutes);
}

inline std::vector<std::string> BriefTable(const ScheduleTable& table) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < table.Count; ++i) out.push_back(Brief(table.Entries[i]));
    return out;
}

// What parse_export.py (python3-icalendar, a parser of its own) prints for the calendar at path,
// one entry a line; its output is in the failure message when it does not run to its end.
inline std::vector<std::string> ParseWithPython(const std::string& path) {
    const std::string command =
        std::string("/usr/bin/python3 ") + ZENTROVA_ICS_PARSE_SCRIPT + " " + path + " 2>&1";
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return lines;
    }
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::string s(line);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        lines.push_back(s);
    }
    EXPECT_EQ(pclose(pipe), 0) << ::testing::PrintToString(lines);
    return lines;
}

}  // namespace zentrova::testing
