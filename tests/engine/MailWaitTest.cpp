// The wait for the one mail in flight: its end, woken by the mail host's exit, its error line, its
// time-out after 60 polls, the reaping of a mail host given up, and notifications whose mail
// cannot be started.
#include <fstream>

#include "engine/EngineFixture.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;

// The process state letter of /proc/<pid>/stat ('Z' for a zombie), or 0 when it is gone.
char ProcessState(pid_t pid) {
    // Reads the whole stat file; once the process is reaped the file cannot be opened and `all`
    // stays empty.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The last ')' is searched for because the command name in parentheses may itself hold ')' or
    // spaces; the state letter sits two characters after it, as in "123 (host) Z 1 ..." giving
    // 'Z'.
    const std::size_t paren = all.rfind(')');
    // An empty or truncated text gives '\0', which tests read as the process being gone.
    return paren == std::string::npos || paren + 2 >= all.size() ? '\0' : all[paren + 2];
}

class MailWaitTest : public EngineFixture {
protected:
    // Each test starts with the engine open, two entries due at 08:00 and 08:30 loaded, and
    // notification started.
    void SetUp() override {
        EngineFixture::SetUp();
        Open();
        // Only Mail pane changes are kept, in order, so tests can compare the whole sequence of
        // texts, such as "busy" then "".
        view_->SetStatusListener([this](StatusPane pane) {
            if (pane == StatusPane::Mail)
                mailPane_.push_back(text::Cp932ToUtf8(view_->StatusText(pane)));
        });
        Load({Row("2008/04/02", "08:00", "first"), Row("2008/04/02", "08:30", "second")});
        Start();
    }
    std::vector<std::string> mailPane_;
};

TEST_F(MailWaitTest, MailThatEndsSilentlyEndsTheWaitAtTheFirstPollAfterIt) {
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(view_->Engine().MailInFlight());
    // The wait starts with 60 polls left, one each time the 1000 ms MailWait timer fires.
    EXPECT_EQ(doc_->mailBusyCount, 60);
    EXPECT_EQ(loop_.Period(TimerId::MailWait), 1000);
    EXPECT_EQ(mailPane_, Log{"メール送信中"});

    // A second tick while the first mail is in flight starts no second mail.
    ASSERT_TRUE(Tick());
    EXPECT_EQ(MailsStarted(), 1) << "the tick does nothing while a mail is in flight";

    FinishMail();
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_EQ(doc_->mailBusyCount, 0);
    EXPECT_FALSE(loop_.IsRunning(TimerId::MailWait));
    EXPECT_EQ(mailPane_, (Log{"メール送信中", ""}));
    EXPECT_EQ(LogMessages().back(), "[予定日時＿] 04/02 08:00 first");
    EXPECT_EQ(view_->Engine().LastMailWaitResult(), MailWaitResult::Clean);
    // Fire returns false for a timer that is not running.
    EXPECT_FALSE(loop_.Fire(TimerId::MailWait)) << "the mail wait timer is killed";

    // With the wait over, the next tick sends the 08:30 entry.
    TickAndDeliver(1);
    EXPECT_EQ(MailSubjects(), (Log{"first", "second"}));
}

// The mail host's end wakes the wait itself: no poll of the one-second timer decides it.
struct ExitWakeCase {
    const char* name;
    const char* hostMode;
    MailWaitResult result;
    // How many times the host's error line should be logged.
    int errorLines;
};

class MailHostExitTest : public MailWaitTest, public ::testing::WithParamInterface<ExitWakeCase> {};

TEST_P(MailHostExitTest, EndsTheWaitWithoutATimerStep) {
    const ExitWakeCase& c = GetParam();
    SetHostMode(c.hostMode);
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(view_->Engine().MailInFlight());
    // Exactly one watch exists, on the host's end; RunReadable then handles it without any
    // MailWait fire.
    ASSERT_EQ(loop_.WatchCount(), 1u) << "the mail host's end is watched";
    EXPECT_EQ(loop_.RunReadable(20'000), 1u);
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_EQ(view_->Engine().LastMailWaitResult(), c.result);
    EXPECT_EQ(CountLog("メール送信エラー : SMTP 550 mailbox unavailable"), c.errorLines);
    EXPECT_EQ(doc_->mailBusyCount, 0);
    EXPECT_FALSE(loop_.IsRunning(TimerId::MailWait));
    EXPECT_EQ(loop_.WatchCount(), 0u) << "the watch ends with the wait";
    EXPECT_EQ(mailPane_, (Log{"メール送信中", ""}));
    // The first entry's start line is logged once, whichever way the host ended.
    EXPECT_EQ(CountLog("[予定日時＿] 04/02 08:00 first"), 1);
}

// "slow" ends later than "ok" but still ends the wait cleanly; "fail" ends it as Failed with one
// error line.
INSTANTIATE_TEST_SUITE_P(
    Cases, MailHostExitTest,
    ::testing::Values(ExitWakeCase{"Silent", "ok", MailWaitResult::Clean, 0},
                      ExitWakeCase{"AfterALook", "slow", MailWaitResult::Clean, 0},
                      ExitWakeCase{"WithAnError", "fail", MailWaitResult::Failed, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MailWaitTest, ErrorLineIsLoggedOnceAtThePollThatFindsTheEnd) {
    SetHostMode("fail");
    ASSERT_TRUE(Tick());
    FinishMail();
    EXPECT_EQ(CountLog("メール送信エラー : SMTP 550 mailbox unavailable"), 1);
    EXPECT_EQ(view_->Engine().LastMailWaitResult(), MailWaitResult::Failed);
    EXPECT_FALSE(view_->Engine().MailInFlight());
    // Ticks with the host still failing: the second entry's mail fails too and logs a second error
    // line, while the first is never sent again.
    TickAndDeliver(3);
    EXPECT_EQ(MailSubjects(), (Log{"first", "second"})) << "the failed one is not retried";
    EXPECT_EQ(CountLog("メール送信エラー : SMTP 550 mailbox unavailable"), 2);
}

TEST_F(MailWaitTest, HangingMailTimesOutAfterSixtyPollsAndIsReapedLater) {
    SetHostMode("hang");
    ASSERT_TRUE(Tick());
    // Waits until the hung host has started and reported its pid, so its process can be followed
    // after the engine gives it up.
    WaitFor([&] { return HostRuns() == 1 && HostPid(1) > 0; });
    const pid_t hung = HostPid(1);
    // A host that has not ended makes nothing readable, so nothing is woken.
    EXPECT_EQ(loop_.RunReadable(0), 0u) << "a running mail host wakes nothing";
    // 59 fires leave one poll; mailBusyCount follows the polls left, 60 down to 1.
    for (int i = 1; i < 60; ++i) ASSERT_TRUE(loop_.Fire(TimerId::MailWait));
    EXPECT_TRUE(view_->Engine().MailInFlight());
    EXPECT_EQ(view_->Engine().MailWaitPollsLeft(), 1);
    EXPECT_EQ(doc_->mailBusyCount, 1);
    EXPECT_EQ(CountLog("スケジュールデータ送信タイムアウト"), 0);

    // The 60th fire gives up: TimedOut, one timeout line, wait state cleared, watch dropped.
    ASSERT_TRUE(loop_.Fire(TimerId::MailWait));
    EXPECT_EQ(CountLog("スケジュールデータ送信タイムアウト"), 1);
    EXPECT_EQ(view_->Engine().LastMailWaitResult(), MailWaitResult::TimedOut);
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_EQ(doc_->mailBusyCount, 0);
    EXPECT_FALSE(loop_.IsRunning(TimerId::MailWait));
    EXPECT_EQ(loop_.WatchCount(), 0u) << "the given-up mail host is no longer watched";
    EXPECT_EQ(mailPane_, (Log{"メール送信中", ""}));

    // The next tick goes on with the next due entry.
    SetHostMode("ok");
    TickAndDeliver(1);
    EXPECT_EQ(MailSubjects(), (Log{"first", "second"}));

    // The given-up mail host ends later; a tick with nothing to send collects it.
    std::ofstream(host_ + "/release").flush();
    WaitFor([&] { return ProcessState(hung) == 'Z'; });
    // This tick has nothing due, and after it the process is gone entirely.
    ASSERT_TRUE(Tick());
    EXPECT_EQ(ProcessState(hung), 0) << "no zombie left";
}

TEST_F(MailWaitTest, StopAndStartWhileInFlightKeepsPolling) {
    SetHostMode("hang");
    ASSERT_TRUE(Tick());
    // Answers the stop's OK/Cancel prompt with OK.
    prompts_.QueueOkCancel(true);
    view_->Engine().OnStartStop();  // stop
    Start();
    ASSERT_TRUE(Tick());
    // Stopping and starting again keeps the poll count: it is still 60 until the timer fires, then
    // 59.
    EXPECT_EQ(view_->Engine().MailWaitPollsLeft(), 60)
        << "the tick does nothing while the mail is in flight";
    ASSERT_TRUE(loop_.Fire(TimerId::MailWait));
    EXPECT_EQ(view_->Engine().MailWaitPollsLeft(), 59);
    std::ofstream(host_ + "/release").flush();
    // The hung host is released first so that FinishMail can see it end.
    FinishMail();
    EXPECT_FALSE(view_->Engine().MailInFlight());
    SetHostMode("ok");
    TickAndDeliver(1);
    EXPECT_EQ(MailSubjects(), (Log{"first", "second"}));
}

// ---- a notification whose mail cannot be started ---------------------------------------------

struct StartFailureCase {
    const char* name;
    // True points TempDir at a missing folder; false points ZENTROVA_MAILHOST at a path with no
    // program.
    bool missingFolder;  // else: the mail host cannot be run
    // The lines after the start's: the method's line and the failure, or (a folder the outbox
    // cannot record in) the outbox's failure; then the reason.
    std::vector<std::string> lines;
    // The start of the line that follows the case's lines.
    const char* reasonPrefix;
    bool marked;  // the entry is marked sent (and counted): its mail is in the outbox
};

class NotificationStartFailureTest : public EngineFixture,
                                     public ::testing::WithParamInterface<StartFailureCase> {};

TEST_P(NotificationStartFailureTest, IsLoggedAsFailedAndNotAwaited) {
    const StartFailureCase& c = GetParam();
    Open();
    Load({Row("2008/04/02", "08:00", "first")});
    if (c.missingFolder) {
        doc_->base.TempDir = dir_ + "/gone";
    } else {
        setenv("ZENTROVA_MAILHOST", (dir_ + "/no-such-host").c_str(), 1);
    }
    Start();
    ASSERT_TRUE(Tick());
    const Log log = LogMessages();
    // log[0] is the start line, so the case's lines are compared from index 1.
    ASSERT_GE(log.size(), 1 + c.lines.size());
    EXPECT_EQ(Log(log.begin() + 1, log.begin() + 1 + c.lines.size()), c.lines);
    const std::size_t reason = 1 + c.lines.size();
    ASSERT_GE(log.size(), reason + 1) << "the reason follows";
    // rfind(prefix, 0) == 0 tests that the line starts with the prefix.
    EXPECT_EQ(log[reason].rfind(c.reasonPrefix, 0), 0u) << log[reason];
    for (std::size_t i = reason + 1; i < log.size(); ++i)
        EXPECT_EQ(log[i].rfind("  ", 0), 0u) << "a long reason goes on, indented: " << log[i];
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_FALSE(loop_.IsRunning(TimerId::MailWait));
    // A missing folder marks nothing and counts nothing; a missing host marks the entry and counts
    // it in the hour, since its mail went into the outbox.
    EXPECT_EQ(view_->Engine().SendsThisHour(), c.marked ? 1 : 0);
    EXPECT_EQ(doc_->table.Entries[0].SentState, c.marked ? 1 : 0)
        << "marked only with its mail in the outbox, then never retried";
    // Two more ticks never run the host: an unmarked entry is not retried here, nor a marked one.
    TickAndDeliver(2);
    EXPECT_EQ(HostRuns(), 0);
}

// The lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(Cases, NotificationStartFailureTest,
                         ::testing::Values(
                             StartFailureCase{
                                 "WorkFolderMissing",
                                 true,
                                 {"送信待ちメールを作業フォルダに保存できません 04/02 08:00 first"},
                                 "  ファイルが見つかりません",
                                 false},
                             StartFailureCase{"MailHostMissing",
                                              false,
                                              {"[予定日時＿] 04/02 08:00 first",
                                               "スケジュール通知メールの送信に失敗しました。"},
                                              "メール送信エラー : ",
                                              true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
