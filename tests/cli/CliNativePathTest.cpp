// zentrova-cli in a home whose path CP932 cannot hold in full: "é" has no CP932 form, "データ"
// has. Paths are the system's bytes up to open(); only the log lines that show them are CP932.
#include <gtest/gtest.h>

#include <optional>

#include "CliRunFixture.h"
#include "text/Encoding.h"

namespace zentrova::testing {
namespace {

class CliNativePathTest : public CliRunFixture {
protected:
    CliNativePathTest() : CliRunFixture("é/データ") {}

    void SetUp() override {
        homeEnv_.emplace("HOME", home_.Path());
        CliRunFixture::SetUp();
    }

    // A path as a log line shows it: what CP932 cannot hold is replaced, the rest is kept.
    static std::string Shown(std::string path) {
        for (std::size_t at = path.find("é"); at != std::string::npos; at = path.find("é", at))
            path.replace(at, std::string("é").size(), "?");
        return path;
    }
    // A run's log line as it prints: cut, as every log message, at 112 CP932 bytes
    // (OperationLog::kMessageBytes), so that a long temporary folder cuts the path it shows.
    static std::string LoggedLine(const std::string& utf8) {
        constexpr std::size_t kLogMessageBytes = 112;
        std::string line = text::Utf8ToCp932(utf8);
        text::CutCp932(line, kLogMessageBytes);
        return text::Cp932ToUtf8(line);
    }
    std::string DataFolder() const { return home_ / "data/Brindleco/Zentrova"; }

    std::optional<ScopedEnv> homeEnv_;
};

TEST_F(CliNativePathTest, ImportSaveAndRunWorkWithTheSystemsPaths) {
    const std::string in = ScheduleFile("予定é.csv", "due", -1);
    std::string out;
    ASSERT_EQ(Cli({"import", "new", in}, &out), 0) << out;
    EXPECT_NE(out.find("新規スケジュールデータを読み込みました。(" + Shown(in) + ")"),
              std::string::npos)
        << out;
    const std::optional<std::string> workingCopy =
        ReadFile(home_ / "work/$$$_ScheduleSaveData.csv");
    ASSERT_TRUE(workingCopy.has_value());

    const std::string saved = home_ / "out/保存é.csv";
    ASSERT_EQ(Cli({"save", saved}, &out), 0) << out;
    EXPECT_NE(out.find("スケジュールデータ(" + Shown(saved) + ")を保存しました。"),
              std::string::npos)
        << out;
    EXPECT_EQ(ReadFile(saved), workingCopy);

    // The imported entry is due at once; the data folder's default schedule file comes in with
    // a reload.
    const std::string run = StartRun();
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 1; })) << Output(run);
    ScheduleFile("data/Brindleco/Zentrova/ScdSend.CSV", "reloaded", -1);
    ASSERT_EQ(Cli({"reload"}, &out), 0) << out;
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 2; })) << Output(run);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"[Z] due", "[Z] reloaded"}));
    EXPECT_NE(Output(run).find(LoggedLine("スケジュールデータを読み込みました。(" +
                                          Shown(DataFolder() + "/ScdSend.CSV") + ")")),
              std::string::npos)
        << Output(run);
}

}  // namespace
}  // namespace zentrova::testing
