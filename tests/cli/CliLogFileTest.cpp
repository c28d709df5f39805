// zentrova-cli run keeps the operation log in the work folder's daily files, as the desktop
// program does: the same lines it prints, in CP932 with CR LF.
#include <ctime>

#include "CliRunFixture.h"

namespace zentrova::testing {
namespace {

class CliLogFileTest : public CliRunFixture {};

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t next = text.find(end, at);
        if (next == std::string::npos) next = text.size();
        lines.push_back(text.substr(at, next - at));
        at = next + end.size();
    }
    return lines;
}

TEST_F(CliLogFileTest, RunKeepsTheLinesItPrintsInTodaysFile) {
    ASSERT_EQ(Cli({"import", "new", ScheduleFile("a.csv", "later", 600)}), 0);
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char name[32];
    std::strftime(name, sizeof name, "zentrova-%Y%m%d.log", &tm);

    const std::string out = StartRun();
    EXPECT_EQ(StopRun(), 0);

    // The run's own lines; its messages to stderr ("zentrova-cli: ...") are no log lines.
    std::vector<std::string> printed;
    for (const std::string& line : Lines(Output(out), "\n"))
        if (!line.empty() && line.rfind("zentrova-cli:", 0) != 0) printed.push_back(line);
    ASSERT_FALSE(printed.empty());
    const std::optional<std::string> kept = ReadFile(home_ / ("work/" + std::string(name)));
    ASSERT_TRUE(kept.has_value()) << name;
    ASSERT_EQ(kept->substr(kept->size() - 2), "\r\n");
    std::vector<std::string> keptLines = Lines(text::Cp932ToUtf8(*kept), "\r\n");
    EXPECT_EQ(keptLines, printed);
}

}  // namespace
}  // namespace zentrova::testing
