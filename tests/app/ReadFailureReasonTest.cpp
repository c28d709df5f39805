#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ControllerFixture.h"

// A schedule file that cannot be read is told with its path and the system's reason wherever
// the user meets the failure: the read command's log line and message, and the reload's log
// line. "Cannot read" alone leaves the user guessing between a typo, a folder and a permission.
namespace zentrova::testing {
namespace {

using ::testing::Contains;

struct ReasonCase {
    const char* name;
    // Makes what stands at path (nothing, for a missing file).
    void (*make)(const std::string& path);
    const char* reason;
    bool rootReadsIt;  // root may read any file, so the case tells nothing as root
};

void PrintTo(const ReasonCase& c, std::ostream* os) { *os << c.name; }

const ReasonCase kReasonCases[] = {
    {"Missing", [](const std::string&) {}, "ファイルが見つかりません", false},
    {"Folder", [](const std::string& path) { std::filesystem::create_directory(path); },
     "通常のファイルではありません", false},
    {"Unreadable",
     [](const std::string& path) {
         WriteScheduleFile(path, {});
         ::chmod(path.c_str(), 0);
     },
     "アクセスが許可されていません", true},
};

class ReadFailureReason : public ControllerFixture,
                          public ::testing::WithParamInterface<ReasonCase> {
protected:
    // The file of the case, in the work folder.
    std::string MakeFile() {
        const ReasonCase& c = GetParam();
        const std::string path = dir_ + "/in.csv";
        c.make(path);
        return path;
    }
    void SetUp() override {
        ControllerFixture::SetUp();
        if (GetParam().rootReadsIt && geteuid() == 0)
            GTEST_SKIP() << "running as root, which may read a file without read permission";
    }
    // The log's messages with each line's continuations joined to it: a path and a reason may
    // not fit one line.
    std::vector<std::string> JoinedLog() const {
        std::vector<std::string> joined;
        for (const std::string& line : LogMessages()) {
            if (line.starts_with("  ") && !joined.empty()) {
                joined.back() += line.substr(2);
            } else {
                joined.push_back(line);
            }
        }
        return joined;
    }
    // "(path: reason)", as the working copy's message has it.
    std::string PathAndReason(const std::string& path) const {
        return "(" + path + ": " + GetParam().reason + ")";
    }
};

TEST_P(ReadFailureReason, ReadCommandLogsAndShowsTheReason) {
    const std::string path = MakeFile();
    prompts_.QueueOpenFile(path);

    EXPECT_EQ(view_->OnFileNew(), FileCommandResult::Failed);

    EXPECT_THAT(JoinedLog(),
                Contains("新規スケジュールデータを読み込みに失敗しました。" + PathAndReason(path)));
    EXPECT_THAT(Messages(), Contains("ファイルを開けません。" + PathAndReason(path)));
}

TEST_P(ReadFailureReason, ReloadLogsTheReason) {
    const std::string path = MakeFile();
    doc_->base.ScheduleFile = path;

    view_->OnReloadSchedule();

    EXPECT_THAT(JoinedLog(),
                Contains("スケジュールデータを読み込みに失敗しました。" + PathAndReason(path)));
    EXPECT_THAT(JoinedLog(), Contains("ファイルを開けません。" + PathAndReason(path)));
}

INSTANTIATE_TEST_SUITE_P(Files, ReadFailureReason, ::testing::ValuesIn(kReasonCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
