// The outbox inside the engine, with the fake mail host's exit codes: retries at the backoff's
// times outside the hourly limit, outcomes that are never retried, the outbox across restarts,
// the status pane, the user's retry and drop, and the check that the settings can send.
#include "engine/EngineFixture.h"
#include "notify/Digest.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;

// Fixture for the outbox tests. Its SetUp leaves the engine open with one notification row,
// "first", due at 2008/04/02 08:00. The other fixtures here derive from it, so each starts from
// that row.
class OutboxEngineTest : public EngineFixture {
protected:
    // The base SetUp runs first, so the fixture's clock, fake host and profile exist before Open
    // and Load use them.
    void SetUp() override {
        EngineFixture::SetUp();
        Open();
        Load({Row("2008/04/02", "08:00", "first")});
    }
    // Ticks every ten seconds for `minutes`, finishing every mail started.
    void RunMinutes(int minutes) {
        // Runs six ten-second steps per minute. RunMinutes(60) makes 360 ticks over 3600 seconds
        // of fake time.
        for (int i = 0; i < minutes * 6; ++i) {
            // Ticks before the clock moves, so the first step runs at the current time.
            TickAndDeliver(1);
            clock_.AdvanceSeconds(10);
        }
    }
    // Converts the CP932 pane text to UTF-8 so it can be compared with the UTF-8 literals. The
    // tests expect an empty string when the outbox holds nothing.
    std::string OutboxPane() const {
        return text::Cp932ToUtf8(view_->StatusText(StatusPane::Outbox));
    }
    // Returns null both when the outbox is empty and when it holds several mails. The pointer goes
    // into the outbox's own vector, so a later change to the outbox can leave it dangling.
    const OutboxMail* OnlyMail() {
        const auto& mails = view_->Engine().GetOutbox().Mails();
        return mails.size() == 1 ? &mails[0] : nullptr;
    }
};

// Exit 75 at the first tick, at 09:00, schedules the retry for 09:01. The clock is moved by 50
// seconds and then by 10 more, which shows the retry runs at the one-minute mark and not earlier.
TEST_F(OutboxEngineTest, TemporaryFailureIsRetriedAtTheBackoffAndDeliveredOnce) {
    SetHostMode("exit75");
    Start();
    TickAndDeliver(1);
    EXPECT_EQ(LogMessages().back(), "再送予定 09:01 04/02 08:00 first");
    EXPECT_EQ(OutboxPane(), "送信待ち 1");
    ASSERT_NE(OnlyMail(), nullptr);
    EXPECT_EQ(text::Cp932ToUtf8(OnlyMail()->Reason), "SMTP reply for exit 75");

    // At 50 seconds the retry time of 09:01 has not come, so the host count stays at one.
    clock_.AdvanceSeconds(50);
    TickAndDeliver(1);
    EXPECT_EQ(HostRuns(), 1) << "not before its time";
    // The total is now 60 seconds, which reaches 09:01. The mode switches to "ok" before the tick,
    // so the retry succeeds.
    clock_.AdvanceSeconds(10);
    SetHostMode("ok");
    TickAndDeliver(1);
    EXPECT_EQ(HostRuns(), 2);
    EXPECT_EQ(CountLog("メール再送(2回目) 04/02 08:00 first"), 1);
    EXPECT_EQ(OutboxPane(), "");
    EXPECT_EQ(OnlyMail(), nullptr);
    RunMinutes(60);
    // The subjects are the failed first attempt and the successful retry. An hour of further ticks
    // adds none.
    EXPECT_EQ(MailSubjects(), (Log{"first", "first"})) << "delivered once, never again";
    EXPECT_EQ(doc_->table.Entries[0].SentState, 1);
}

// name becomes the test's suffix. hostMode picks the fake host's outcome, retryHours goes into
// MailRetryHours, and logLine is the last log line expected after the first tick.
struct FinalCase {
    const char* name;
    const char* hostMode;
    int retryHours;
    const char* logLine;
};

class OutboxFinalOutcomeTest : public OutboxEngineTest,
                               public ::testing::WithParamInterface<FinalCase> {};

TEST_P(OutboxFinalOutcomeTest, IsReportedAndNeverRetried) {
    // Zero retry hours turns the temporary exit 75 into a final failure, which is the RetriesOff
    // case.
    doc_->base.MailRetryHours = GetParam().retryHours;
    SetHostMode(GetParam().hostMode);
    Start();
    TickAndDeliver(1);
    EXPECT_EQ(LogMessages().back(), GetParam().logLine);
    EXPECT_EQ(OutboxPane(), "送信失敗 1");
    // Ninety minutes of ticks takes the fake clock well past the 09:01 a temporary failure would
    // get. The host count staying at one shows the failed mail was not picked up again.
    RunMinutes(90);
    EXPECT_EQ(HostRuns(), 1);
    // The failure stays until the user acts: retry now sends it once more, drop removes it.
    SetHostMode("ok");
    // Retrying puts the failed mail back into the waiting count, and the next tick sends it.
    ASSERT_TRUE(view_->Engine().RetryOutboxMail(OnlyMail()->Id));
    EXPECT_EQ(OutboxPane(), "送信待ち 1");
    TickAndDeliver(1);
    EXPECT_EQ(HostRuns(), 2);
    EXPECT_EQ(OutboxPane(), "");
}

// Exit 67 and "fail" report a failure. Exits 74 and 137 report an unknown outcome. Exit 75 reports
// the retries as cut off only when retryHours is 0.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutboxFinalOutcomeTest,
    ::testing::Values(
        FinalCase{"RcptRefused", "exit67", 12, "送信失敗(再送しません) 04/02 08:00 first"},
        FinalCase{"Failed", "fail", 12, "送信失敗(再送しません) 04/02 08:00 first"},
        FinalCase{"SentButNoReply", "exit74", 12, "送信結果不明(再送しません) 04/02 08:00 first"},
        FinalCase{"Killed", "exit137", 12, "送信結果不明(再送しません) 04/02 08:00 first"},
        FinalCase{"RetriesOff", "exit75", 0, "送信失敗(再送を打ち切りました) 04/02 08:00 first"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutboxEngineTest, MailWaitTimingOutIsUnknownAndNotRetried) {
    SetHostMode("hang");
    Start();
    ASSERT_TRUE(Tick());
    // Sixty firings of the mail-wait timer exhaust the wait without the host ending. The engine
    // then gives up and reports the outcome as unknown.
    for (int i = 0; i < 60; ++i) loop_.Fire(TimerId::MailWait);
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_EQ(LogMessages().back(), "送信結果不明(再送しません) 04/02 08:00 first");
    // The release file lets the hanging fake host finish. WaitFor makes sure that late end arrives
    // before the check that nothing is re-sent.
    std::ofstream(host_ + "/release").flush();
    WaitFor([&] { return HostDone(1); });
    RunMinutes(10);
    EXPECT_EQ(HostRuns(), 1);
}

// Six rows due together all fail with exit 75. The first ticks count six sends in the hour, and a
// minute later six retries go out.
TEST_F(OutboxEngineTest, RetriesGoOutsideTheHourlyLimit) {
    std::vector<std::string> rows;
    for (int i = 1; i <= 6; ++i)
        rows.push_back(Row("2008/04/02", "08:00", "n" + std::to_string(i)));
    Load(rows);
    SetHostMode("exit75");
    Start();
    TickAndDeliver(6);
    EXPECT_EQ(view_->Engine().SendsThisHour(), 6);
    EXPECT_EQ(OutboxPane(), "送信待ち 6");
    SetHostMode("ok");
    clock_.AdvanceMinutes(1);
    TickAndDeliver(6);
    // Twelve host runs: six first attempts and six retries.
    EXPECT_EQ(HostRuns(), 12);
    EXPECT_EQ(view_->Engine().SendsThisHour(), 6) << "retries are not counted";
    EXPECT_EQ(OutboxPane(), "");
}

// Twenty mails queued while the server was away, all due: once it takes mail again they go out
// one after the other as each mail host ends, not one a tick; a mail it does not take stops the
// run, and waits for its retry time (or for the user, when refused) rather than being re-sent.
struct DrainCase {
    // sentByOneTick is how many of q01..q20, in queue order, go out before the run stops.
    const char* name;
    const char* hostMode;
    int sentByOneTick;
    const char* pane;
    const char* lastLine;
};

class QueueDrainTest : public OutboxEngineTest, public ::testing::WithParamInterface<DrainCase> {};

TEST_P(QueueDrainTest, OneTickSendsTheDueQueueWhileTheServerTakesIt) {
    const DrainCase& c = GetParam();
    Outbox& outbox = view_->Engine().GetOutbox();
    Log queued;
    // The labels are zero-padded, so q01..q20 keep their order as strings. Each mail is due at the
    // current time. Add returning 0 would mean the mail was not queued.
    for (int i = 1; i <= 20; ++i) {
        OutboxMail mail;
        mail.Label = text::Format("q%02d", i);
        mail.To = "to@example.com";
        mail.Subject = mail.Label;
        mail.Body = "\"body\"";
        queued.push_back(mail.Label);
        ASSERT_NE(outbox.Add(std::move(mail), ToWallSeconds(clock_.Now())), 0u);
    }
    SetHostMode(c.hostMode);
    Start();
    ASSERT_TRUE(Tick());
    // Only the mail hosts' ends drive it: no timer step, no clock step.
    for (int i = 0; i < 40 && view_->Engine().MailInFlight(); ++i) loop_.RunReadable(20'000);
    EXPECT_FALSE(view_->Engine().MailInFlight());
    EXPECT_EQ(MailSubjects(), Log(queued.begin(), queued.begin() + c.sentByOneTick));
    EXPECT_EQ(OutboxPane(), c.pane);
    EXPECT_EQ(LogMessages().back(), c.lastLine);
    // All twenty are outbox retries, logged as "メール再送", so the hourly count stays at zero.
    EXPECT_EQ(view_->Engine().SendsThisHour(), 0) << "retries are not counted";
    EXPECT_EQ(doc_->table.Entries[0].SentState, 0) << "a new notification waits for a tick";
}

// With "ok" all twenty go and the last line is q20's first retry. Exit 75 stops after q01 and
// gives it 09:01. Exit 67 fails q01 for good and leaves 19 waiting.
INSTANTIATE_TEST_SUITE_P(
    Servers, QueueDrainTest,
    ::testing::Values(DrainCase{"TakesMail", "ok", 20, "", "メール再送(1回目) q20"},
                      DrainCase{"StillAway", "exit75", 1, "送信待ち 20", "再送予定 09:01 q01"},
                      DrainCase{"RefusesTheFirst", "exit67", 1, "送信待ち 19  送信失敗 1",
                                "送信失敗(再送しません) q01"}),
    [](const auto& info) { return std::string(info.param.name); });

// After the restart the pane stays empty until OnInitialUpdate reads the outbox. Five minutes of
// ticks then pass the 09:01 retry, giving exactly two deliveries of "first".
TEST_F(OutboxEngineTest, RestartDuringTheBackoffDeliversOnceAfterIt) {
    SetHostMode("exit75");
    Start();
    TickAndDeliver(1);
    Restart();
    EXPECT_EQ(OutboxPane(), "") << "read when the program may send";
    view_->Engine().OnInitialUpdate();
    EXPECT_EQ(OutboxPane(), "送信待ち 1");
    SetHostMode("ok");
    Start();
    RunMinutes(5);
    EXPECT_EQ(MailSubjects(), (Log{"first", "first"}));
    EXPECT_EQ(OutboxPane(), "");
}

// The send is cut off by Restart while the host hangs. After the new start the mail counts as
// failed with an unknown outcome, and no host runs again for the next hour.
TEST_F(OutboxEngineTest, RestartDuringTheSendReportsTheOutcomeUnknownAndSendsNothingMore) {
    SetHostMode("hang");
    Start();
    ASSERT_TRUE(Tick());
    WaitFor([&] { return HostRuns() == 1; });
    Restart();  // the program ends while the mail host is still sending
    std::ofstream(host_ + "/release").flush();
    SetHostMode("ok");
    Start();
    EXPECT_EQ(CountLog("送信結果不明(送信中に終了) 04/02 08:00 first"), 1);
    EXPECT_EQ(OutboxPane(), "送信失敗 1");
    RunMinutes(60);
    EXPECT_EQ(HostRuns(), 1);
    // Dropping the mail removes it from the pane and from the stored outbox. The later Restart and
    // OnInitialUpdate find no mail.
    ASSERT_TRUE(view_->Engine().DropOutboxMail(OnlyMail()->Id));
    EXPECT_EQ(OutboxPane(), "");
    Restart();
    view_->Engine().OnInitialUpdate();
    EXPECT_TRUE(view_->Engine().GetOutbox().Mails().empty());
}

// The digest address is set before Restart, so the restarted engine has it. The digest fails with
// exit 75, is queued for 09:01, and is delivered by the tick a minute later.
TEST_F(OutboxEngineTest, DigestGoesThroughTheOutboxToo) {
    profile_.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
    Restart();
    SetHostMode("exit75");
    prompts_.QueueDigest({true, std::nullopt});
    view_->Engine().OnDigestCommand(DigestKind::Today);
    FinishMail();
    EXPECT_EQ(LogMessages().back(), "再送予定 09:01 今日の予定(2008/04/02)");
    SetHostMode("ok");
    Start();
    clock_.AdvanceMinutes(1);
    TickAndDeliver(1);
    EXPECT_EQ(MailSubjects(), (Log{"今日の予定(2008/04/02)", "今日の予定(2008/04/02)"}));
}

// ---- the daily job's digests ---------------------------------------------------------------

class DailyDigestOnceTest : public OutboxEngineTest {
protected:
    // Turns on both the day digest and the next-week digest, with the week's send day set to
    // today.
    void SetUp() override {
        OutboxEngineTest::SetUp();
        profile_.SetInt(kSectionNotice, "SendNowDaySchedule", 1);
        profile_.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
        profile_.SetInt(kSectionNotice, "SendNextWeekSchedule", 1);
        profile_.SetInt(kSectionNotice, "WeekScheduleSendDay", 3);  // Wednesday: today
        profile_.SetText(kSectionNotice, "AddMailToAddress", "week@example.com");
        profile_.SetInt(kSectionNotice, "SendJustTime", 0);
    }
    // Adding the comparison's bool counts one for each mail whose subject matches.
    int Sent(const std::string& subject) const {
        int n = 0;
        for (const std::string& s : MailSubjects()) n += s == subject;
        return n;
    }
};

// The last daily job ran on 03/31, so the start at 08:00 runs a catch-up and 09:00 runs the job
// again. Each digest still goes out once. The week runs from Sunday 04/06 to Saturday 04/12.
TEST_F(DailyDigestOnceTest, CatchUpBeforeTheDailyTimeSendsTodaysDigestOnlyOnce) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/03/31 09:00");
    clock_.Set(2008, 4, 2, 8, 0);
    Restart();
    Start();
    RunMinutes(90);  // through the daily time 09:00
    EXPECT_EQ(CountLog("日次処理の開始"), 2) << "the catch-up and the daily time";
    EXPECT_EQ(Sent("今日の予定(2008/04/02)"), 1);
    EXPECT_EQ(Sent("次週の予定(2008/04/06-2008/04/12)"), 1);
}

// DailyJobState 1 marks the step after the purge and re-read. It survives a restart, and it
// returns to 0 once both digests are sent.
TEST_F(DailyDigestOnceTest, RestartBetweenTheStepsKeepsTheDaysDigests) {
    profile_.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");
    Restart();
    Start();
    ASSERT_TRUE(Tick());  // the first step: purge and re-read
    EXPECT_EQ(view_->Engine().DailyJobState(), 1);
    Restart();
    EXPECT_EQ(view_->Engine().DailyJobState(), 1) << "the step survives";
    Start();
    TickAndDeliver(1);  // the week step
    Restart();
    Start();
    RunMinutes(2);
    EXPECT_EQ(Sent("次週の予定(2008/04/06-2008/04/12)"), 1);
    EXPECT_EQ(Sent("今日の予定(2008/04/02)"), 1);
    EXPECT_EQ(view_->Engine().DailyJobState(), 0);
}

// ---- settings that cannot send --------------------------------------------------------------

struct ProblemCase {
    const char* name;
    const char* from;
    int useSmtp;
    const char* server;
    const char* sendmail;
    const char* reason;
};

// setenv overwrites any SENDMAIL already set, so every case sees its own path.
class DeliveryProblemTest : public OutboxEngineTest,
                            public ::testing::WithParamInterface<ProblemCase> {
protected:
    void SetUp() override {
        OutboxEngineTest::SetUp();
        doc_->mail.FromAddress = GetParam().from;
        doc_->mail.UseSmtpServer = GetParam().useSmtp;
        doc_->mail.SmtpServer = GetParam().server;
        setenv("SENDMAIL", GetParam().sendmail, 1);
    }
};

// rfind(reason, 0) == 0 checks that the second question begins with the reason.
TEST_P(DeliveryProblemTest, StartAsksAndTheTickMarksNothingSent) {
    EXPECT_EQ(text::Cp932ToUtf8(view_->Engine().DeliveryProblem()), GetParam().reason);
    prompts_.QueueOkCancel(true);
    prompts_.QueueOkCancel(false);  // the warning: not confirmed
    view_->Engine().OnStartStop();
    EXPECT_EQ(doc_->notifyRunning, 0);
    ASSERT_EQ(prompts_.Questions().size(), 2u);
    EXPECT_EQ(text::Cp932ToUtf8(prompts_.Questions()[1]).rfind(GetParam().reason, 0), 0u);

    prompts_.QueueOkCancel(true);
    prompts_.QueueOkCancel(true);  // confirmed: runs, but holds everything back
    view_->Engine().OnStartStop();
    ASSERT_EQ(doc_->notifyRunning, 1);
    // Three ticks with the settings still unusable start no host and log the hold only once.
    TickAndDeliver(3);
    EXPECT_EQ(HostRuns(), 0);
    EXPECT_EQ(doc_->table.Entries[0].SentState, 0) << "nothing marked sent";
    EXPECT_EQ(CountLog(std::string("通知保留 : ") + GetParam().reason), 1) << "logged once";

    // Once the settings work, the next tick sends the row that was held back.
    doc_->mail.FromAddress = "me@example.com";
    doc_->mail.UseSmtpServer = 0;
    setenv("SENDMAIL", "/bin/true", 1);
    TickAndDeliver(1);
    EXPECT_EQ(MailSubjects(), Log{"first"});
}

// The start-mode timer too: the asking mode asks with the reason after "start?", and the
// automatic mode, which asks nothing else, asks with the reason before it starts.
TEST_P(DeliveryProblemTest, TheStartTimerWarnsAndStartsOnlyWhenConfirmed) {
    // Covers each start mode with the warning declined and confirmed. Mode 0 answers its "start?"
    // question first, so it asks two questions, against one for mode 1.
    for (const int mode : {0, 1}) {
        for (const bool confirmed : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << "AutoStart " << mode << ", confirmed " << confirmed);
            const std::size_t asked = prompts_.Questions().size();
            doc_->notifyRunning = 0;  // as after a stop: the timer only starts what is stopped
            doc_->base.AutoStart = mode;
            view_->Engine().OnInitialUpdate();
            if (mode == 0) prompts_.QueueOkCancel(true);
            prompts_.QueueOkCancel(confirmed);
            ASSERT_TRUE(loop_.Fire(TimerId::Start));
            ASSERT_EQ(prompts_.Questions().size(), asked + (mode == 0 ? 2u : 1u));
            EXPECT_EQ(text::Cp932ToUtf8(prompts_.Questions().back()).rfind(GetParam().reason, 0),
                      0u);
            EXPECT_EQ(doc_->notifyRunning, confirmed ? 1 : 0);
        }
    }
}

// The three problems are no sender, SMTP chosen with no server, and no SMTP with a sendmail path
// that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Settings, DeliveryProblemTest,
    ::testing::Values(ProblemCase{"NoSender", "", 0, "", "/bin/true",
                                  "送信元のメールアドレスが設定されていません。"},
                      ProblemCase{"SmtpWithoutServer", "me@example.com", 1, "", "/bin/true",
                                  "SMTPサーバーが設定されていません。"},
                      ProblemCase{
                          "NoSendmail", "me@example.com", 0, "", "/nonexistent/sendmail",
                          "SMTPサーバー未設定で sendmail (/nonexistent/sendmail) も有りません。"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
