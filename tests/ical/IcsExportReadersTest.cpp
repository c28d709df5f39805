#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "IcsTestSupport.h"
#include "ical/IcsWrite.h"
#include "os/Process.h"
#include "script/ScriptText.h"
#include "support/EnvAndFiles.h"
#include "support/FileStatusAssert.h"
#include "support/ScheduleTestSupport.h"

// The export as the calendar programs users import it into read it (calcurse and khal), and as
// python3-icalendar reads it: each must show every entry at its local time, with its end (an
// overnight entry's on the next day), and the subject and body as text.
namespace zentrova::testing {
namespace {

// One entry of the table and what a reader should show of it. Texts are UTF-8; '\n' is a line
// break of the entry (LineBreakMarker). The shown end is empty for an export without DTEND.
struct Entry {
    int day, hour, minute, endHour, endMinute;
    const char* subject;
    const char* body;
    const char* start;
    const char* end;
    const char* summary;
    const char* description;  // line breaks as \n
};

// March 2027: North America leaves standard time on the 14th at 02:00.
constexpr Entry kEntries[] = {
    {13, 9, 30, 10, 45, "会議", "会議室A\nsay \"hi\"", "2027-03-13 09:30", "2027-03-13 10:45",
     "会議", "会議室A\\nsay \"hi\""},
    {13, 23, 0, 3, 0, "Overnight across the change", "", "2027-03-13 23:00", "2027-03-14 03:00",
     "Overnight across the change", ""},
    {15, 9, 0, 10, 0, "After the change", "one", "2027-03-15 09:00", "2027-03-15 10:00",
     "After the change", "one"},
    {16, 9, 0, 9, 0, "No length", "", "2027-03-16 09:00", "", "No length", ""},
    {16, 12, 0, -1, -1, "No end", "", "2027-03-16 12:00", "", "No end", ""},
    {17, 22, 0, 0, 0, "Until midnight", "", "2027-03-17 22:00", "2027-03-18 00:00",
     "Until midnight", ""},
    {18, 8, 0, 8, 30, "打合せ \"A\"\n第2会議室", "first\nsecond\n\nlast", "2027-03-18 08:00",
     "2027-03-18 08:30", "打合せ \"A\" 第2会議室", "first\\nsecond\\n\\nlast"},
};

// Text with line breaks as the entry holds it: line-break markers, and in a body (script text)
// each quote doubled.
std::string EntryText(const std::string& utf8, bool scriptText) {
    std::string out;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = utf8.find('\n', from);
        const std::string line = Sj(utf8.substr(from, end - from));
        out += scriptText ? script::EscapeScriptText(line) : line;
        if (end == std::string::npos) return out;
        out += LineBreakMarker;
        from = end + 1;
    }
}

std::string Escaped(std::string text) {
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2) {
        text.replace(at, 1, "\\n");
    }
    return text;
}

// "YYYY-MM-DD HH:MM" an hour later, on the wall clock.
std::string HourLater(const std::string& shown) {
    using namespace std::chrono;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0;
    std::sscanf(shown.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
    const sys_time<minutes> later = sys_days(year{y} / mo / d) + hours{h + 1} + minutes{mi};
    const year_month_day date(floor<days>(later));
    const hh_mm_ss time(later - floor<days>(later));
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02u-%02u %02d:%02d", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()));
    return out;
}

struct Run {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

// A reader in a folder of its own: HOME, the XDG folders and TMPDIR point into it for the
// reader's run, so that nothing of the user's own calendars or settings is read or written.
class ReaderHome {
public:
    explicit ReaderHome(const TempFolder& folder) : home_(folder / "home") {
        std::filesystem::create_directories(home_);
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
            env_.emplace_back(std::make_unique<ScopedEnv>(name, home_));
        }
    }
    std::string operator/(const std::string& name) const { return home_ + "/" + name; }

    // Runs program (found along PATH) to its end; a reader that is not installed fails the test
    // by name, never passes it.
    Run operator()(const std::string& program, const std::vector<std::string>& args) const {
        Run run;
        const std::optional<std::string> path = os::FindProgram(program);
        if (!path) {
            ADD_FAILURE() << program
                          << " is not installed: scripts/install-deps.sh --tests installs it";
            return run;
        }
        std::vector<std::string> argv{*path};
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string output = *this / "output";
        int error = 0;
        std::optional<os::Process> child = os::Process::Spawn(argv, {.outputPath = output}, &error);
        if (!child) {
            ADD_FAILURE() << program << " did not start: errno " << error;
            return run;
        }
        os::Process::Status status = child->Poll(120'000);
        if (status.state == os::Process::State::Running) {
            ADD_FAILURE() << program << " did not end within two minutes";
            EXPECT_TRUE(child->Signal(SIGKILL));
            status = child->Poll(10'000);
        }
        run.exitCode = status.exitCode;
        run.output = ReadBytes(output);
        return run;
    }

private:
    std::string home_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// What a reader shows of each event, one line each in start order:
// "START -> END|SUMMARY|DESCRIPTION", times as YYYY-MM-DD HH:MM.
using Shown = std::vector<std::string>;

struct Reader {
    const char* name;
    Shown (*read)(const ReaderHome& home, const std::string& ics, const std::string& zone);
    // What it shows as the end of an event without DTEND.
    std::string (*endOfNone)(const std::string& start);
};

Shown Sorted(Shown lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

Shown ReadWithPython(const ReaderHome& home, const std::string& ics, const std::string&) {
    const Run run = home("/usr/bin/python3", {ZENTROVA_ICS_PARSE_SCRIPT, "--local", ics});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Shown lines;
    for (std::size_t from = 0, end; (end = run.output.find('\n', from)) != std::string::npos;
         from = end + 1) {
        lines.push_back(run.output.substr(from, end - from));
    }
    return Sorted(lines);
}

// calcurse -i writes its appointments file: "MM/DD/YYYY @ HH:MM -> MM/DD/YYYY @ HH:MM" with a
// note's name after '>' (the description, and below a "-- " line a remark of its own), then
// '|' or '!' (with an alarm) and the summary.
Shown ReadWithCalcurse(const ReaderHome& home, const std::string& ics, const std::string&) {
    const std::string data = home / "calcurse";
    const Run run = home("calcurse", {"-D", data, "-i", ics});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::regex line(
        R"((\d\d)/(\d\d)/(\d{4}) @ (\d\d:\d\d) -> (\d\d)/(\d\d)/(\d{4}) @ (\d\d:\d\d))"
        R"((?:>([0-9a-f]+))? ?[|!](.*))");
    const std::string apts = ReadBytes(data + "/apts");
    Shown lines;
    for (std::sregex_iterator m(apts.begin(), apts.end(), line), end; m != end; ++m) {
        const std::smatch& f = *m;
        std::string note = f[9].matched ? ReadBytes(data + "/notes/" + f[9].str()) : "";
        const std::size_t own = note.starts_with("-- \n") ? 0 : note.find("\n-- \n");
        note.resize(std::min(note.size(), own));
        lines.push_back(f[3].str() + "-" + f[1].str() + "-" + f[2].str() + " " + f[4].str() +
                        " -> " + f[7].str() + "-" + f[5].str() + "-" + f[6].str() + " " +
                        f[8].str() + "|" + f[10].str() + "|" + Escaped(note));
    }
    return Sorted(lines);
}

// khal imports into a calendar folder of its own and lists what it holds.
Shown ReadWithKhal(const ReaderHome& home, const std::string& ics, const std::string& zone) {
    const std::string config = home / "khal.conf";
    const std::string folder = home / "calendar";
    std::filesystem::create_directories(folder);
    WriteFile(config, "[calendars]\n[[export]]\npath = " + folder +
                          "\ntype = calendar\n"
                          "[locale]\nlocal_timezone = " +
                          zone + "\ndefault_timezone = " + zone +
                          "\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\n"
                          "longdateformat = %Y-%m-%d\ndatetimeformat = %Y-%m-%d %H:%M\n"
                          "longdatetimeformat = %Y-%m-%d %H:%M\n"
                          "[sqlite]\npath = " +
                          (home / "khal.db") + "\n");
    const Run imported = home("khal", {"-c", config, "import", "--batch", "-a", "export", ics});
    EXPECT_EQ(imported.exitCode, 0) << imported.output;
    // A record ends in RS, since a description spans lines.
    const Run listed =
        home("khal", {"-c", config, "list", "--once", "--day-format", "", "--format",
                      "{start} -> {end}|{title}|{description}\x1e", "2027-03-01", "60d"});
    EXPECT_EQ(listed.exitCode, 0) << listed.output;
    Shown lines;
    for (std::size_t from = 0, end; (end = listed.output.find('\x1e', from)) != std::string::npos;
         from = end + 1) {
        std::string record = listed.output.substr(from, end - from);
        record.erase(0, record.find_first_not_of('\n'));
        lines.push_back(Escaped(record));
    }
    return Sorted(lines);
}

constexpr Reader kReaders[] = {
    {"python3_icalendar", ReadWithPython, [](const std::string&) { return std::string("-"); }},
    // An appointment without end is one of no length.
    {"calcurse", ReadWithCalcurse, [](const std::string& start) { return start; }},
    // An event without end gets khal's default length of an hour.
    {"khal", ReadWithKhal, HourLater},
};

void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.name; }

constexpr const char* kZones[] = {"Asia/Tokyo", "America/New_York"};

class IcsExportReaders : public ::testing::TestWithParam<std::tuple<Reader, const char*>> {};

TEST_P(IcsExportReaders, ShowEveryEntryAtItsLocalTime) {
    const auto& [reader, zone] = GetParam();
    ScopedZone scopedZone(zone);
    FakeClock clock(2027, 3, 1, 8, 0);
    ScheduleTable table(clock);
    Shown expected;
    for (const Entry& row : kEntries) {
        ScheduleEntry& e = PutEntry(table, table.Count, 2027, 3, row.day, row.hour, row.minute,
                                    EntryText(row.subject, false));
        e.EndHour = row.endHour;
        e.EndMinute = row.endMinute;
        e.Body = EntryText(row.body, true);
        const std::string end = *row.end ? row.end : reader.endOfNone(row.start);
        expected.push_back(std::string(row.start) + " -> " + end + "|" + row.summary + "|" +
                           row.description);
    }
    TempFolder folder;
    const std::string ics = folder / "export.ics";
    ASSERT_TRUE(Done(WriteScheduleIcs(table, ics)));
    const ReaderHome home(folder);
    EXPECT_EQ(reader.read(home, ics, zone), Sorted(expected)) << ReadBytes(ics);
}

INSTANTIATE_TEST_SUITE_P(ReadersAndZones, IcsExportReaders,
                         ::testing::Combine(::testing::ValuesIn(kReaders),
                                            ::testing::ValuesIn(kZones)),
                         [](const auto& info) {
                             std::string name = std::string(std::get<0>(info.param).name) + "_" +
                                                std::get<1>(info.param);
                             std::replace(name.begin(), name.end(), '/', '_');
                             return name;
                         });

}  // namespace
}  // namespace zentrova::testing
