// The sent mark and the outbox record of a notification: a kill at any durable step of a send
// leaves every marked entry with its mail sent, queued or reported; a work folder that cannot
// hold the outbox record marks nothing; an entry without a recipient is a failure the outbox
// shows; the hourly limit counts across restarts; a stop awaits the mail in flight.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "engine/EngineFixture.h"
#include "notify/DueRules.h"
#include "os/CrashPoint.h"
#include "support/FileSizeLimit.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;

// Crash points tried before giving up: far more than one send has.
constexpr int kMaxCrashPoints = 200;

class NotificationCommitTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Open();
        Load({Row("2008/04/02", "08:00", "first")});
    }
    bool Marked() const { return (doc_->table.Entries[0].SentState & AtTime) != 0; }
    const OutboxMail* OnlyMail() {
        const auto& mails = view_->Engine().GetOutbox().Mails();
        return mails.size() == 1 ? &mails[0] : nullptr;
    }
    std::string OutboxPane() const {
        return text::Cp932ToUtf8(view_->StatusText(StatusPane::Outbox));
    }
    // The engine's reports of mails that did not go, as "retry label" or "failed label".
    std::vector<std::string> Troubles() const { return troubles_; }
    void ListenForTrouble() {
        view_->Engine().SetMailTroubleListener([this](bool willRetry, const std::string& label) {
            troubles_.push_back((willRetry ? "retry " : "failed ") + text::Cp932ToUtf8(label));
        });
    }
    // One tick; a mail it starts is the mail host's next run, which is awaited and polled to
    // its end. (Counted by the host itself: a killed child's runs are not in this loop's log.)
    void TickAndSettle() {
        const int run = HostRuns() + 1;
        Tick();
        if (!view_->Engine().MailInFlight()) return;
        WaitFor([&] { return HostDone(run); });
        for (int polls = 0; view_->Engine().MailInFlight() && polls < 60; ++polls)
            loop_.Fire(TimerId::MailWait);
    }
    // Ticks every ten seconds for `minutes`, finishing every mail started.
    void RunMinutes(int minutes) {
        for (int i = 0; i < minutes * 6; ++i) {
            TickAndSettle();
            clock_.AdvanceSeconds(10);
        }
    }

private:
    std::vector<std::string> troubles_;
};

// ---- a kill at every durable step of a send ------------------------------------------------

struct CrashCase {
    const char* name;
    bool retry;  // the kill falls in the second try of a mail the server refused for now
};

class NotificationCrashTest : public NotificationCommitTest,
                              public ::testing::WithParamInterface<CrashCase> {
protected:
    void SetUp() override {
        NotificationCommitTest::SetUp();
        if (GetParam().retry) {
            SetHostMode("exit75");
            Start();
            TickAndDeliver(1);
            ASSERT_NE(OnlyMail(), nullptr);
            clock_.AdvanceMinutes(1);  // the retry is due
        }
        SetHostMode("ok");
        Close();
        runsBefore_ = HostRuns();
        start_ = clock_.Now();
        fs::copy(dir_, pristine_, fs::copy_options::recursive);
    }
    void RestorePristine() {
        clock_.Set(start_.year, start_.month, start_.day, start_.hour, start_.minute,
                   start_.second);
        for (const char* sub : {"work", "host"}) {
            fs::remove_all(fs::path(dir_) / sub);
            fs::copy(fs::path(pristine_) / sub, fs::path(dir_) / sub, fs::copy_options::recursive);
        }
    }
    // One tick in a child killed at its n-th durable step; true when it was killed.
    bool TickKilledAt(int n) {
        const pid_t pid = fork();
        if (pid == 0) {
            Open();
            prompts_.QueueOkCancel(true);
            view_->Engine().OnStartStop();
            os::ArmCrashPoint(n);
            TickAndSettle();
            _exit(0);  // no exit-time save: the tick alone is under test
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    int runsBefore_ = 0;
    CalendarTime start_{};
    TempFolder pristineFolder_;
    const std::string pristine_ = pristineFolder_ / "copy";
};

TEST_P(NotificationCrashTest, EveryMarkedEntryHasItsMailSentQueuedOrReportedAndNoneGoesTwice) {
    int n = 1;
    for (; n <= kMaxCrashPoints; ++n) {
        RestorePristine();
        const bool killed = TickKilledAt(n);
        // A mail host the child started finishes by itself.
        if (HostRuns() > runsBefore_) WaitFor([&] { return HostDone(HostRuns()); });

        Open();
        view_->Engine().OnInitialUpdate();
        const bool queued = OnlyMail() != nullptr;
        if (Marked()) {
            EXPECT_TRUE(HostRuns() > runsBefore_ || queued)
                << "killed at step " << n << ": marked sent, but neither sent nor in the outbox";
        }
        // Whatever the kill left, the next run settles it without sending anything twice.
        Start();
        RunMinutes(5);
        const int sent = HostRuns() - runsBefore_;
        EXPECT_LE(sent, 1) << "killed at step " << n;
        EXPECT_TRUE(Marked()) << "killed at step " << n;
        if (sent == 0) {
            ASSERT_NE(OnlyMail(), nullptr) << "killed at step " << n << ": the mail was lost";
            EXPECT_EQ(OnlyMail()->MailState, OutboxMail::State::Unknown) << "killed at step " << n;
        }
        doc_->saveAtExit = false;
        Close();
        if (!killed) break;
    }
    EXPECT_GT(n, 3) << "the sweep must pass the sent mark and the outbox record";
    EXPECT_LE(n, kMaxCrashPoints) << "the tick never finished";
}

INSTANTIATE_TEST_SUITE_P(Sends, NotificationCrashTest,
                         ::testing::Values(CrashCase{"FirstTry", false}, CrashCase{"Retry", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a work folder that cannot take the outbox record ----------------------------------------

struct FullFolderCase {
    const char* name;
    const char* to;          // the notice settings' To
    const char* afterwards;  // the outbox's state once the folder has room again ("" delivered)
};

class FullFolderTest : public NotificationCommitTest,
                       public ::testing::WithParamInterface<FullFolderCase> {};

TEST_P(FullFolderTest, MarksNothingShowsTheFailureAndSendsWhenThereIsRoomAgain) {
    profile_.SetText(kSectionNotice, "ToAddress", GetParam().to);
    Restart();
    ListenForTrouble();
    Start();
    {
        // Room for the sent-state line (rewritten in place), not for an outbox file.
        FileSizeLimit full(16);
        Tick();
        Tick();  // tried again, and reported once
    }
    EXPECT_EQ(HostRuns(), 0);
    EXPECT_FALSE(Marked());
    EXPECT_EQ(CountLog("送信待ちメールを作業フォルダに保存できません 04/02 08:00 first"), 1);
    EXPECT_EQ(Troubles(), std::vector<std::string>{"failed 04/02 08:00 first"});
    EXPECT_TRUE(view_->Engine().GetOutbox().Mails().empty());
    Restart();
    EXPECT_FALSE(Marked()) << "not marked on disk either";

    Start();
    TickAndDeliver(3);
    EXPECT_TRUE(Marked());
    if (*GetParam().afterwards) {
        EXPECT_EQ(HostRuns(), 0);
        ASSERT_NE(OnlyMail(), nullptr);
        EXPECT_EQ(text::Cp932ToUtf8(OnlyMail()->Reason), GetParam().afterwards);
    } else {
        EXPECT_EQ(MailSubjects(), std::vector<std::string>{"first"});
        EXPECT_EQ(OnlyMail(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Recipients, FullFolderTest,
                         ::testing::Values(FullFolderCase{"WithRecipient", "to@example.com", ""},
                                           FullFolderCase{"WithoutRecipient", "",
                                                          "送信先アドレスが有りません"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationCommitTest, RetryWhoseInFlightMarkCannotBeWrittenIsNotStarted) {
    SetHostMode("exit75");
    Start();
    TickAndDeliver(1);
    ASSERT_NE(OnlyMail(), nullptr);
    const auto size =
        fs::file_size(fs::path(work_) / ("$$$_Outbox_" + std::to_string(OnlyMail()->Id) + ".mail"));
    SetHostMode("ok");
    clock_.AdvanceMinutes(1);
    {
        // The pending record fits; the same record marked in flight is one byte longer.
        FileSizeLimit full(size);
        Tick();
    }
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_EQ(HostRuns(), 1) << "a send whose in-flight mark is not on disk could go twice";
    ASSERT_NE(OnlyMail(), nullptr);
    EXPECT_EQ(OnlyMail()->MailState, OutboxMail::State::Pending);
    EXPECT_EQ(OnlyMail()->Tries, 1);
    TickAndDeliver(1);
    EXPECT_EQ(MailSubjects(), (std::vector<std::string>{"first", "first"}));
    EXPECT_EQ(OnlyMail(), nullptr);
}

// ---- an entry without a recipient ---------------------------------------------------------

TEST_F(NotificationCommitTest, EntryWithoutRecipientIsAFailureInTheOutboxAcrossRestarts) {
    profile_.SetText(kSectionNotice, "ToAddress", "");
    Restart();
    ListenForTrouble();
    Start();
    TickAndDeliver(1);
    EXPECT_EQ(HostRuns(), 0);
    EXPECT_TRUE(Marked());
    EXPECT_EQ(CountLog("送信先アドレスが有りません 2008/04/02 08:00 first"), 1);
    EXPECT_EQ(Troubles(), std::vector<std::string>{"failed 04/02 08:00 first"});
    EXPECT_EQ(OutboxPane(), "送信失敗 1");
    EXPECT_EQ(view_->Engine().SendsThisHour(), 1) << "it still counts towards the hour";
    Restart();
    view_->Engine().OnInitialUpdate();
    ASSERT_NE(OnlyMail(), nullptr);
    EXPECT_EQ(OnlyMail()->MailState, OutboxMail::State::Failed);
    EXPECT_EQ(text::Cp932ToUtf8(OnlyMail()->Reason), "送信先アドレスが有りません");
    EXPECT_EQ(text::Cp932ToUtf8(OnlyMail()->Label), "04/02 08:00 first");
    EXPECT_EQ(OutboxPane(), "送信失敗 1");
    Start();
    RunMinutes(60);
    EXPECT_EQ(HostRuns(), 0);
}

TEST_F(NotificationCommitTest, StartWarnsWhenNoRecipientIsSetAnywhere) {
    struct Case {
        const char* name;
        const char* settingsTo;
        const char* entryTo;
        int options;
        bool warned;
    };
    const Case cases[] = {
        {"nowhere", "", "", 0, true},
        {"in the settings", "to@example.com", "", 0, false},
        {"in an entry", "", "own@example.com", 0, false},
        {"only in an excluded entry", "", "own@example.com", Excluded, true},
    };
    const std::string warning =
        "送信先アドレスが設定されていません。通知メールは送信失敗になります。";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        profile_.SetText(kSectionNotice, "ToAddress", c.settingsTo);
        Restart();
        Load({Row("2008/04/03", "08:00", "later", 1, c.options, c.entryTo)});
        const int logged = CountLog(warning);
        Start();  // a warning only: notification runs
        EXPECT_EQ(CountLog(warning) - logged, c.warned ? 1 : 0);
    }
}

// ---- the hourly limit across restarts ------------------------------------------------------

struct HourCase {
    const char* name;
    // What the restart finds: the clock moved on by these minutes, and the stored record of the
    // hour's mails replaced by this text (nullptr: as the last run left it).
    int minutesLater;
    const char* record;
    int sentAfterRestart;
};

class HourlyLimitRestartTest : public NotificationCommitTest,
                               public ::testing::WithParamInterface<HourCase> {};

TEST_P(HourlyLimitRestartTest, CountsTheMailsOfTheHourBeforeTheRestart) {
    std::vector<std::string> rows;
    for (int i = 1; i <= 12; ++i)
        rows.push_back(Row("2008/04/02", "08:00", "n" + std::to_string(i)));
    Load(rows);
    Start();
    TickAndDeliver(4);
    ASSERT_EQ(HostRuns(), 4);
    Close();
    clock_.AdvanceMinutes(GetParam().minutesLater);
    if (GetParam().record)
        profile_.SetText(kSectionControl, kControlHourlySends, GetParam().record);
    Open();
    Start();
    TickAndDeliver(7);
    const int sent = HostRuns() - 4;
    EXPECT_EQ(sent, GetParam().sentAfterRestart);
    // Every further one found in the hour is dropped at the limit.
    int dropped = 0;
    for (const std::string& m : LogMessages())
        dropped += m.rfind("送信回数オーバー 04/02 08:00 n", 0) == 0;
    EXPECT_EQ(dropped, 7 - sent);
}

INSTANTIATE_TEST_SUITE_P(
    Restarts, HourlyLimitRestartTest,
    ::testing::Values(HourCase{"SameHour", 30, nullptr, 2}, HourCase{"NextHour", 60, nullptr, 6},
                      // A record that cannot be read, or of another hour, blocks nothing.
                      HourCase{"Missing", 30, "", 6}, HourCase{"Damaged", 30, "yesterday", 6},
                      HourCase{"DamagedCount", 30, "2008/04/02 09 many", 6},
                      HourCase{"SameHourOtherDay", 30, "2008/04/01 09 6", 6},
                      // The clock set back: a record of a later hour is not this hour's.
                      HourCase{"LaterHour", 30, "2008/04/02 11 6", 6}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a stop awaits the mail in flight ------------------------------------------------------

struct StopCase {
    const char* name;
    const char* hostMode;
    int waitMs;
    bool reportedUnknown;  // at the next start
};

class StopWaitTest : public NotificationCommitTest,
                     public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopWaitTest, RecordsTheMailHostsResultWhenItComesWithinTheWait) {
    SetHostMode(GetParam().hostMode);
    Start();
    ASSERT_TRUE(Tick());
    ASSERT_TRUE(view_->Engine().MailInFlight());
    view_->Engine().AwaitMailInFlight(GetParam().waitMs);
    Restart();
    std::ofstream(host_ + "/release").flush();
    view_->Engine().OnInitialUpdate();
    EXPECT_EQ(CountLog("送信結果不明(送信中に終了) 04/02 08:00 first"),
              GetParam().reportedUnknown ? 1 : 0);
    EXPECT_EQ(OnlyMail() != nullptr, GetParam().reportedUnknown);
    EXPECT_EQ(HostRuns(), 1);
}

INSTANTIATE_TEST_SUITE_P(MailHosts, StopWaitTest,
                         ::testing::Values(StopCase{"EndsWithinTheWait", "slow", 60'000, false},
                                           StopCase{"OutlastsTheWait", "hang", 50, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
