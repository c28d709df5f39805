// What the engine leaves behind when things go wrong: the failure lines a front end without a
// window sets apart, and the working copy after the daily job's purge.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/EngineFixture.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;

// A mail refused by the sender or by the server is a failure: its lines reach the failure
// listeners (stderr and the journal's error priority for `run`), the record of what was sent
// does not.
TEST_F(EngineFixture, MailFailuresReachTheFailureListenersAndNothingElseDoes) {
    const struct {
        const char* name;
        const char* hostMode;
        const char* to;  // the entry's own address
        const char* failure;
    } cases[] = {
        {"refused by the sender", "ok", "a\tb@example.com",
         "スケジュール通知メールの送信に失敗しました。"},
        {"refused by the server", "fail", "", "メール送信エラー : SMTP 550 mailbox unavailable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpProfile(true);
        SetHostMode(c.hostMode);
        Open();
        Log failures;
        view_->Log().AddListener(
            [&](std::string_view line) {
                failures.push_back(
                    text::Cp932ToUtf8(std::string(line.substr(OperationLog::kStampBytes))));
            },
            OperationLog::Lines::Failures);
        Load({Row("2008/04/02", "08:00", "first", AtTime, 0, c.to)});
        Start();
        TickAndDeliver(1);
        EXPECT_NE(std::find(failures.begin(), failures.end(), c.failure), failures.end());
        for (const std::string& line : failures) {
            EXPECT_EQ(line.find("スケジュール通知を開始しました"), std::string::npos) << line;
            EXPECT_EQ(line.find("[予定日時＿]"), std::string::npos) << line;
        }
        Close();
    }
}

// The exit writes no empty table (a start that could not load the working copy must not wipe
// it), so a purge that empties the table saves it itself: otherwise the purged entries come
// back at the next start and mail their overdue notices.
TEST_F(EngineFixture, DailyPurgeIsSavedEvenWhenItEmptiesTheTable) {
    const struct {
        const char* name;
        Log rows;
        Log left;
    } cases[] = {
        {"emptied", {Row("2008/03/27", "10:00", "old1"), Row("2008/03/28", "10:00", "old2")}, {}},
        {"partly",
         {Row("2008/03/28", "10:00", "old"), Row("2008/04/03", "10:00", "kept")},
         {"kept"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpProfile(true);
        profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
        Open();
        Load(c.rows);
        Start();
        ASSERT_TRUE(Tick());
        ASSERT_EQ(CountLog("日次処理の開始"), 1);
        ASSERT_EQ(doc_->table.Count, static_cast<int32_t>(c.left.size()));
        Restart();
        Log subjects;
        for (int32_t i = 0; i < doc_->table.Count; ++i)
            subjects.push_back(text::Cp932ToUtf8(doc_->table.Entries[i].Subject));
        EXPECT_EQ(subjects, c.left);
        Close();
    }
}

}  // namespace
}  // namespace zentrova::testing
