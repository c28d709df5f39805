// Digests: the week and today steps of the daily job (with their switches) and the five manual
// digest commands with their confirmation, refusals and failures.
#include <optional>

#include "engine/EngineFixture.h"
#include "notify/Digest.h"
#include "text/Literal.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;
using Mail = std::pair<std::string, std::string>;  // subject, To

// Reduces each mail to its subject and To, in send order, so that the cases can be compared as
// pairs.
std::vector<Mail> SubjectsAndRecipients(const std::vector<SentMail>& mails) {
    std::vector<Mail> out;
    for (const SentMail& m : mails) out.emplace_back(m.subject, m.to);
    return out;
}

// ---- the daily job's digests ----------------------------------------------------------------

struct DailyDigestCase {
    const char* name;
    int day;                              // of April 2008 (4 = Friday, 8 = Tuesday)
    std::optional<std::string> weekLast;  // WeekScheduleSend; none: never written
    // Written to SendNextWeekSchedule.
    int weekOn;
    // Written to AddMailToAddress; empty means the week digest has no address.
    std::string weekTo;
    int dayOn;
    // The expected subject and To pairs, in send order.
    std::vector<Mail> mails;
    Log log;  // after "日次処理の開始"
    // Expected WeekScheduleSend after the job.
    std::string weekValueAfter;
};

class DailyDigestTest : public EngineFixture,
                        public ::testing::WithParamInterface<DailyDigestCase> {};

// The job is made due with yesterday's BatchDateTime, and three ticks run its three steps. The
// mails and the log lines between the job's start and end are compared whole.
TEST_P(DailyDigestTest, SendsTheDigestsThatAreDueAndSwitchedOn) {
    const DailyDigestCase& c = GetParam();
    // The profile is rebuilt without control times, so WeekScheduleSend exists only when the case
    // sets it.
    SetUpProfile(false);
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    if (c.weekLast) profile_.SetText(kSectionControl, "WeekScheduleSend", *c.weekLast);
    profile_.SetInt(kSectionNotice, "SendNextWeekSchedule", c.weekOn);
    profile_.SetText(kSectionNotice, "AddMailToAddress", c.weekTo);
    profile_.SetInt(kSectionNotice, "SendNowDaySchedule", c.dayOn);
    profile_.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
    // The clock is at 09:00 on the case's day, the daily time.
    clock_.Set(2008, 4, c.day, 9, 0);
    Open();
    // The Monday 04/07 row is the week digests' entry. The second row lands on the test day, so
    // the day digest has it.
    Load({Row("2008/04/07", "10:00", "Monday", 0),
          Row(text::Cp932ToUtf8(text::Format("2008/04/%02d", c.day)), "14:00", "Today", 0)});
    Start();
    // Three ticks cover the job's steps, and the job is over afterwards.
    TickAndDeliver(3);
    EXPECT_EQ(view_->Engine().DailyJobState(), 0);
    EXPECT_EQ(SubjectsAndRecipients(Mails()), c.mails);
    Log expected{"スケジュール通知を開始しました", "日次処理の開始"};
    expected.insert(expected.end(), c.log.begin(), c.log.end());
    expected.push_back("日次処理の終了");
    EXPECT_EQ(LogMessages(), expected);
    // WeekScheduleSend moves to the current time whenever the week digest is due, even if it was
    // switched off or had no address.
    EXPECT_EQ(ControlValue("WeekScheduleSend"), c.weekValueAfter);
    // Week digests, recognized by the subject prefix, must list the Monday entry as a quoted
    // script string.
    for (const SentMail& m : Mails()) {
        if (m.subject.rfind("次週", 0) == 0 || m.subject.rfind("今週", 0) == 0) {
            EXPECT_NE(m.body.find("\"04/07(月) 10:00-xx:xx Monday\""), std::string::npos) << m.body;
        }
    }
}

// Both titles span Sunday 04/06 to Saturday 04/12. On Friday 04/04 that week is next week; on
// Tuesday 04/08 it is this week.
const std::string kNextWeek = "次週の予定(2008/04/06-2008/04/12)";
const std::string kThisWeekOfTuesday = "今週の予定(2008/04/06-2008/04/12)";

// On Friday with the last week digest on 03/28, the next-week digest is due. On the following
// Tuesday it was already sent, so only today's goes. With no record, Tuesday sends this week's
// digest and records 04/08. With no address, the no-address line and the failure line appear, but
// the time is still recorded.
INSTANTIATE_TEST_SUITE_P(
    Cases, DailyDigestTest,
    ::testing::Values(
        DailyDigestCase{
            "FridayNextWeek",
            4,
            "2008/03/28 09:00",
            1,
            "week@example.com",
            1,
            {{kNextWeek, "week@example.com"}, {"今日の予定(2008/04/04)", "day@example.com"}},
            {"次週のスケジュール通知", "今日のスケジュール通知"},
            "2008/04/04 09:00"},
        DailyDigestCase{"TuesdayAfterFridayDigest",
                        8,
                        "2008/04/04 09:00",
                        1,
                        "week@example.com",
                        1,
                        {{"今日の予定(2008/04/08)", "day@example.com"}},
                        {"今日のスケジュール通知"},
                        "2008/04/04 09:00"},
        DailyDigestCase{"FirstTimeOnTuesday",
                        8,
                        std::nullopt,
                        1,
                        "week@example.com",
                        1,
                        {{kThisWeekOfTuesday, "week@example.com"},
                         {"今日の予定(2008/04/08)", "day@example.com"}},
                        {"今週のスケジュール通知", "今日のスケジュール通知"},
                        "2008/04/08 09:00"},
        // Switched off: nothing sent, nothing logged, but the week digest counts as due.
        DailyDigestCase{"WeekSwitchOff",
                        4,
                        "2008/03/28 09:00",
                        0,
                        "",
                        1,
                        {{"今日の予定(2008/04/04)", "day@example.com"}},
                        {"今日のスケジュール通知"},
                        "2008/04/04 09:00"},
        DailyDigestCase{"WeekOnWithoutAddress",
                        4,
                        "2008/03/28 09:00",
                        1,
                        "",
                        1,
                        {{"今日の予定(2008/04/04)", "day@example.com"}},
                        {"送信先アドレスが有りません " + kNextWeek, "次週のスケジュール通知失敗",
                         "今日のスケジュール通知"},
                        "2008/04/04 09:00"},
        DailyDigestCase{"BothOff",
                        8,
                        "2008/04/04 09:00",
                        0,
                        "week@example.com",
                        0,
                        {},
                        {},
                        "2008/04/04 09:00"}),
    [](const auto& info) { return std::string(info.param.name); });

// The daily day digest cannot be started because the mail host program is missing. It is logged as
// a failure and never as sent.
TEST_F(EngineFixture, DailyDigestThatCannotBeStartedIsLoggedAsFailed) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    profile_.SetInt(kSectionNotice, "SendNowDaySchedule", 1);
    profile_.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
    Open();
    // Set after Open, this points the engine at a host path that does not exist.
    setenv("ZENTROVA_MAILHOST", (dir_ + "/no-such-host").c_str(), 1);
    Start();
    TickAndDeliver(3);
    const Log log = LogMessages();
    // The log holds the start line, the job's start line, an error line with indented reason
    // lines, the failure line and the job's end line.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[2].rfind("メール送信エラー : ", 0), 0u);
    std::size_t next = 3;
    while (next < log.size() && log[next].rfind("  ", 0) == 0) ++next;  // the reason goes on
    // After the reason, exactly the failure line and the job's end line follow.
    ASSERT_EQ(log.size(), next + 2);
    EXPECT_EQ(log[next], "今日のスケジュール通知失敗");
    EXPECT_EQ(CountLog("今日のスケジュール通知"), 0) << "never reported as sent";
    // A start arms the mail wait at 1000 ms; none was armed.
    EXPECT_EQ(MailsStarted(), 0) << "nothing to wait for";
}

// ---- the manual commands --------------------------------------------------------------------

struct ManualCase {
    DigestKind kind;
    std::string title;  // on Wednesday 2008/04/02
    // The one log line a confirmed digest writes.
    std::string log;
    // The week kinds use AddMailToAddress; the day kinds use DaySendMailToAddress.
    std::string to;
};

class ManualDigestTest : public EngineFixture, public ::testing::WithParamInterface<ManualCase> {
protected:
    // Both addresses and the subject header are set before Open, so every test starts with them in
    // place and notification stopped.
    void SetUp() override {
        EngineFixture::SetUp();
        profile_.SetText(kSectionNotice, "AddMailToAddress", "week@example.com");
        profile_.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
        // The header precedes the title, separated by a space, in the mail subject.
        profile_.SetText(kSectionNotice, "SubjectHed", "[予定]"_sj);
        Open();
    }
};

// A confirmation without an edited address sends to the address from the settings. The title shown
// in the confirmation becomes the mail's title.
TEST_P(ManualDigestTest, ConfirmedDigestGoesToTheSettingsAddress) {
    const ManualCase& c = GetParam();
    // The queued reply means: confirmed, address not edited.
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(c.kind);
    ASSERT_EQ(prompts_.DigestTitles().size(), 1u);
    // Titles are held in CP932 and converted for the comparison.
    EXPECT_EQ(text::Cp932ToUtf8(prompts_.DigestTitles()[0]), c.title);
    // The mail is started immediately on confirmation.
    EXPECT_TRUE(view_->Engine().MailInFlight());
    EXPECT_EQ(LogMessages(), Log{c.log});
    FinishMail();
    ASSERT_EQ(Mails().size(), 1u);
    EXPECT_EQ(Mails()[0].subject, "[予定] " + c.title);
    EXPECT_EQ(Mails()[0].to, c.to);
    // The table is empty, so the body is the script expression for "no schedule"; ParseScript
    // keeps its quotes.
    EXPECT_EQ(Mails()[0].body, "\"スケジュールは有りません。\" & vbCrLf & \"\"");
    // The fixture's value is unchanged.
    EXPECT_EQ(ControlValue("WeekScheduleSend"), "2008/03/28 09:00")
        << "manual digests keep no books";
}

// The titles assume Wednesday 04/02, with weeks running Sunday to Saturday: this week is 03/30 to
// 04/05, and tomorrow is 04/03. Names come from the kind's integer value.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ManualDigestTest,
    ::testing::Values(ManualCase{DigestKind::ThisWeek, "今週の予定(2008/03/30-2008/04/05)",
                                 "今週のスケジュール通知", "week@example.com"},
                      ManualCase{DigestKind::NextWeek, "次週の予定(2008/04/06-2008/04/12)",
                                 "次週のスケジュール通知", "week@example.com"},
                      ManualCase{DigestKind::Today, "今日の予定(2008/04/02)",
                                 "今日のスケジュール通知", "day@example.com"},
                      ManualCase{DigestKind::Tomorrow, "明日の予定(2008/04/03)",
                                 "明日のスケジュール通知", "day@example.com"},
                      ManualCase{DigestKind::DayAfterTomorrow, "明後日の予定(2008/04/04)",
                                 "明後日のスケジュール通知", "day@example.com"}),
    [](const auto& info) { return "Kind" + std::to_string(static_cast<int>(info.param.kind)); });

// An address edited in the confirmation is used once; the next digest goes back to the settings
// address.
TEST_F(ManualDigestTest, EditedAddressServesThisMailOnly) {
    prompts_.QueueDigest({true, std::string("other@example.com")});
    view_->Engine().OnDigestCommand(DigestKind::Today);
    FinishMail();
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::Today);
    FinishMail();
    ASSERT_EQ(Mails().size(), 2u);
    EXPECT_EQ(Mails()[0].to, "other@example.com");
    EXPECT_EQ(Mails()[1].to, "day@example.com");
}

// Cancelling shows nothing. An empty edited address shows a message but logs nothing and starts no
// mail.
TEST_F(ManualDigestTest, CancelledOrEmptyAddressSendsNothing) {
    prompts_.QueueDigest({false, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::Tomorrow);
    EXPECT_TRUE(Messages().empty());
    prompts_.QueueDigest({true, std::string("")});
    view_->Engine().OnDigestCommand(DigestKind::Tomorrow);
    EXPECT_EQ(Messages(), Log{"送信先アドレスが有りません。"});
    EXPECT_TRUE(LogMessages().empty());
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_EQ(MailsStarted(), 0);
}

// While a mail is in flight, a further digest command is refused before its confirmation appears.
TEST_F(ManualDigestTest, RefusedWhileAMailIsInFlight) {
    // A hanging host keeps the first digest's mail in flight.
    SetHostMode("hang");
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::Today);
    ASSERT_TRUE(view_->Engine().MailInFlight());
    view_->Engine().OnDigestCommand(DigestKind::NextWeek);
    EXPECT_EQ(Messages(), Log{"メール送信中です。\n暫く待って操作を行ってください。"});
    EXPECT_EQ(prompts_.DigestTitles().size(), 1u) << "no confirmation for a refused command";
    EXPECT_EQ(MailsStarted(), 1);
}

// The tick runs while the confirmation is open and starts a notification: the digest confirmed
// afterwards is refused, so that only one mail is in flight.
TEST_F(ManualDigestTest, NotificationStartedDuringTheConfirmationWins) {
    Load({Row("2008/04/02", "08:00", "due")});
    Start();
    // The hook runs while the confirmation is open. Its tick starts the due row's notification
    // before the digest can be sent.
    prompts_.whileConfirming = [this] { ASSERT_TRUE(Tick()); };
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::Today);
    EXPECT_EQ(Messages(), Log{"メール送信中です。\n暫く待って操作を行ってください。"});
    EXPECT_EQ(MailsStarted(), 1);
    // The refused digest is never logged as sent.
    EXPECT_EQ(CountLog("今日のスケジュール通知"), 0);
    FinishMail();
    // The subject header applies to notifications as well.
    EXPECT_EQ(MailSubjects(), Log{"[予定] due"});
}

// Another digest built while the confirmation is open (the daily job's, say) must not replace
// the one the user confirmed.
TEST_F(ManualDigestTest, MailCarriesTheConfirmedDigestEvenIfAnotherWasBuiltMeanwhile) {
    Load({Row("2008/04/02", "10:00", "today"), Row("2008/04/03", "10:00", "tomorrow")});
    // The hook builds a Today digest mid-confirmation and discards it; the confirmed Tomorrow
    // digest must still be the one mailed.
    prompts_.whileConfirming = [this] {
        (void)BuildDigest(doc_->table, DigestKind::Today, clock_.Now());
    };
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::Tomorrow);
    FinishMail();
    ASSERT_EQ(Mails().size(), 1u);
    EXPECT_EQ(Mails()[0].subject, "[予定] 明日の予定(2008/04/03)");
    EXPECT_NE(Mails()[0].body.find("tomorrow"), std::string::npos);
    // The body must not contain the "today" row.
    EXPECT_EQ(Mails()[0].body.find("today"), std::string::npos);
}

// The table read again while the confirmation is open (a reload, say): the mail lists the
// entries as they are when it is sent, under the confirmed title.
TEST_F(ManualDigestTest, MailListsTheTableAsItIsAfterTheConfirmation) {
    Load({Row("2008/04/03", "10:00", "before")});
    // The hook reloads the table with an extra row. The mail is built from the table after the
    // confirmation, so "added" appears.
    prompts_.whileConfirming = [this] {
        Load({Row("2008/04/03", "10:00", "before"), Row("2008/04/03", "11:00", "added")});
    };
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::Tomorrow);
    FinishMail();
    ASSERT_EQ(Mails().size(), 1u);
    EXPECT_EQ(Mails()[0].subject, "[予定] 明日の予定(2008/04/03)");
    EXPECT_NE(Mails()[0].body.find("added"), std::string::npos);
}

TEST_F(ManualDigestTest, DigestThatCannotBeStartedIsLoggedAsFailed) {
    // A missing work folder means the outbox record cannot be written.
    doc_->base.TempDir = dir_ + "/gone";
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::DayAfterTomorrow);
    const Log log = LogMessages();
    // The folder cannot hold the outbox's record, so nothing is sent from memory alone.
    ASSERT_EQ(log.size(), 3u);
    // rfind with position 0 is a prefix test; the line ends with the path.
    EXPECT_EQ(log[0].rfind("送信待ちメールを作業フォルダに保存できません ", 0), 0u) << log[0];
    // The reason comes next, on its own line indented by two spaces.
    EXPECT_EQ(log[1], "  ファイルが見つかりません") << "the reason first";
    EXPECT_EQ(log[2], "明後日のスケジュール通知失敗");
    // After the failure, no mail is in flight and no wait timer runs.
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_FALSE(loop_.IsRunning(TimerId::MailWait));
}

}  // namespace
}  // namespace zentrova::testing
