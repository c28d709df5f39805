/*
 * Checks that each menu command id reaches its handler, or is left unhandled. Each case cancels
 * every prompt, sends one id to OnCommand, and compares the returned flag and the first visible
 * effect with the table. FirstEffect checks the kinds of effect in a fixed order: open titles,
 * then save dialogs, digest titles, questions and the log. So a case names the first kind found,
 * which need not be the first shown in time.
 */
#include <string>
#include <vector>

#include "ControllerFixture.h"
#include "app/Commands.h"

namespace zentrova::testing {
namespace {

struct RouteCase {
    const char* name;
    int id;
    bool handled;
    // What the command showed or wrote first: "open:<title>", "save", "digest:<title>",
    // "ask:<question>", "log:<line>", or "" for nothing.
    const char* effect;
};

// Lets gtest print a failing case by its name rather than its bytes.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

// The clock stands at Wednesday 2008/04/02.
const RouteCase kRoutes[] = {
    {"New", ID_SCHEDULE_NEW, true, "open:新規ファイルを開く"},
    {"Update", ID_SCHEDULE_UPDATE, true, "open:更新ファイルを開く"},
    {"Add", ID_SCHEDULE_ADD, true, "open:追加ファイルを開く"},
    {"Save", ID_FILE_SAVE, true, "save"},  // no file read yet: it asks for a name
    {"SaveAs", ID_FILE_SAVE_AS, true, "save"},
    {"ThisWeek", ID_DIGEST_THIS_WEEK, true, "digest:今週の予定(2008/03/30-2008/04/05)"},
    {"NextWeek", ID_DIGEST_NEXT_WEEK, true, "digest:次週の予定(2008/04/06-2008/04/12)"},
    {"Today", ID_DIGEST_TODAY, true, "digest:今日の予定(2008/04/02)"},
    {"Tomorrow", ID_DIGEST_TOMORROW, true, "digest:明日の予定(2008/04/03)"},
    {"DayAfter", ID_DIGEST_DAY_AFTER, true, "digest:明後日の予定(2008/04/04)"},
    {"StartStop", ID_START_STOP, true, "ask:スケジュール通知を開始しますか？"},
    {"CtrlNDoesNothing", ID_FILE_NEW, true, ""},
    {"Display", ID_SCHEDULE_DISPLAY, false, ""},
    {"TestRun", ID_TEST_RUN, false, ""},
    {"BaseSettings", ID_BASE_SETTINGS, false, ""},
    {"ComSettings", ID_COM_SETTINGS, false, ""},
    {"NoticeSettings", ID_NOTICE_SETTINGS, false, ""},
    {"SendMail", ID_FILE_SEND_MAIL, false, ""},
    {"About", ID_APP_ABOUT, false, ""},
    {"Exit", ID_APP_EXIT, false, ""},
    {"FrameworkOpen", ID_FILE_OPEN, false, ""},
};

class CommandRouting : public ControllerFixture, public ::testing::WithParamInterface<RouteCase> {
protected:
    // The open title and the digest title are CP932, so they are turned into UTF-8 to compare with
    // the table's strings.
    std::string FirstEffect() const {
        if (!prompts_.OpenTitles().empty()) {
            return "open:" + text::Cp932ToUtf8(prompts_.OpenTitles()[0]);
        }
        if (prompts_.SaveDialogs() > 0) return "save";
        if (!prompts_.DigestTitles().empty()) {
            return "digest:" + text::Cp932ToUtf8(prompts_.DigestTitles()[0]);
        }
        if (!prompts_.Questions().empty())
            return "ask:" + text::Cp932ToUtf8(prompts_.Questions()[0]);
        const std::vector<std::string> log = LogMessages();
        if (!log.empty()) return "log:" + log[0];
        return "";
    }
};

// Every chooser, question and confirmation is cancelled: only the routing shows.
TEST_P(CommandRouting, ReachesItsCommand) {
    const RouteCase& c = GetParam();
    // One cancel of each kind is queued up front, so any command stops at its first prompt
    // whichever kind it asks.
    prompts_.QueueOpenFile(std::nullopt);
    prompts_.QueueSaveFile(std::nullopt);
    prompts_.QueueDigest({false, std::nullopt});
    prompts_.QueueOkCancel(false);

    EXPECT_EQ(view_->OnCommand(c.id), c.handled);

    EXPECT_EQ(FirstEffect(), c.effect);
    // StartStop's question is answered with cancel, so notification must still be stopped
    // afterwards.
    EXPECT_EQ(doc_->notifyRunning, 0);
    EXPECT_THAT(prompts_.Messages(), ::testing::IsEmpty());
}

// Test names come from the case names, so each name must be unique and a valid identifier.
INSTANTIATE_TEST_SUITE_P(Controller, CommandRouting, ::testing::ValuesIn(kRoutes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
