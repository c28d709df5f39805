// Delivery through the outbox as a user sees it: `zentrova-cli run` with the real mail host
// against servers on 127.0.0.1 that are down, busy, refuse an address or hold the end of DATA,
// and killed at the worst moments. Each mail must arrive once, or be reported with its reason.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "CliRunFixture.h"
#include "support/LoopbackPort.h"

namespace zentrova::testing {
namespace {

class CliDeliveryTest : public CliRunFixture {
protected:
    void SetUp() override {
        CliRunFixture::SetUp();
        // The retry waits of 1, 2, 5... minutes become about a second each, so the next tick
        // (ten seconds) sends a retry that is due.
        fastRetries_ = std::make_unique<ScopedEnv>("ZENTROVA_RETRY_DELAY_SCALE", "0.01");
    }

    // One line of `outbox list`: number, state, attempts, next try, label, reason.
    using OutboxLine = std::vector<std::string>;
    std::vector<OutboxLine> OutboxList() {
        std::string out;
        EXPECT_EQ(Cli({"outbox", "list"}, &out), 0) << out;
        std::vector<OutboxLine> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            OutboxLine fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
            lines.push_back(fields);
        }
        return lines;
    }

    // The subjects of the scripted server's accepted messages, in the order they came.
    static std::vector<std::string> ScriptedSubjects(const SmtpTestServer& server) {
        std::vector<std::string> out;
        for (const std::string& raw : server.ScriptedMessages()) {
            const std::size_t at = raw.find("Subject: ");
            out.push_back(
                at == std::string::npos ? "?" : raw.substr(at + 9, raw.find("\r\n", at) - at - 9));
        }
        return out;
    }

    // Kills the newest `run` as a crash would: nothing of its own ending runs.
    void KillRun() {
        EXPECT_TRUE(running_.back().Signal(SIGKILL));
        EXPECT_EQ(WaitForRunToEnd(30'000), 128 + SIGKILL);
    }

    std::unique_ptr<ScopedEnv> fastRetries_;
};

TEST_F(CliDeliveryTest, AServerDownAtFirstGetsTheMailOnceWhenItComesUp) {
    const int port = UnusedLoopbackPort();
    ASSERT_GT(port, 0);
    WriteProfile(port);
    ASSERT_EQ(Cli({"import", "new", ScheduleFile("a.csv", "due", -1)}), 0);
    const std::string log = StartRun();

    // The first try is refused and leaves its error and its next try.
    ASSERT_TRUE(WaitUntil([&] { return Output(log).find("再送予定") != std::string::npos; }))
        << Output(log);
    EXPECT_NE(
        Output(log).find("connect 127.0.0.1:" + std::to_string(port) + ": Connection refused"),
        std::string::npos)
        << Output(log);

    SmtpTestServer late;
    SmtpServerOptions options;
    options.port = port;
    std::string why;
    ASSERT_TRUE(late.Start(options, &why)) << why;
    ASSERT_TRUE(WaitUntil([&] { return late.Messages().size() == 1; })) << Output(log);
    EXPECT_EQ(late.Messages()[0].at("subject"), "[Z] due");
    EXPECT_NE(Output(log).find("メール再送(2回目)"), std::string::npos) << Output(log);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_TRUE(OutboxList().empty()) << "a delivered mail leaves the outbox";
}

// A reminder with nowhere to go is a failure the user can see after the run, not only a log
// line: the outbox lists it with its reason, and the start warned of it.
TEST_F(CliDeliveryTest, AnEntryWithoutRecipientIsListedAsFailed) {
    {
        const std::string conf = home_ / "cfg/Brindleco/Zentrova.conf";
        std::string text = ReadFile(conf).value_or("");
        const std::string to = "ToAddress=to@example.com\n";
        ASSERT_NE(text.find(to), std::string::npos);
        text.replace(text.find(to), to.size(), "ToAddress=\n");
        std::ofstream(conf) << text;
    }
    ASSERT_EQ(Cli({"import", "new", ScheduleFile("a.csv", "nobody", -1)}), 0);
    const std::string log = StartRun();
    ASSERT_TRUE(WaitUntil([&] {
        return Output(log).find("送信先アドレスが有りません") != std::string::npos;
    })) << Output(log);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_NE(Output(log).find("送信先アドレスが設定されていません。"), std::string::npos)
        << Output(log);
    EXPECT_TRUE(Subjects().empty());
    const std::vector<OutboxLine> outbox = OutboxList();
    ASSERT_EQ(outbox.size(), 1u);
    ASSERT_EQ(outbox[0].size(), 6u);
    EXPECT_EQ(outbox[0][1], "送信失敗");
    EXPECT_EQ(outbox[0][2], "0");
    EXPECT_NE(outbox[0][4].find("nobody"), std::string::npos) << outbox[0][4];
    EXPECT_EQ(outbox[0][5], "送信先アドレスが有りません");
}

// The first connection gets the chosen reply, later ones the ordinary replies. Two entries are
// due: "first" meets the reply; "marker" is found by the scan only when no retry is due, so it
// arrives after first's retry, or alone when first is not retried.
struct ReplyCase {
    const char* name;
    const char* step;
    const char* reply;
    bool retried;
    const char* reason;  // the start of the mail host's line in the log and the outbox
};

class CliDeliveryReplies : public CliDeliveryTest,
                           public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(CliDeliveryReplies, ARetryableReplyIsRetriedOnceAndAPermanentOneIsReported) {
    const ReplyCase& c = GetParam();
    SmtpTestServer scripted;
    std::string why;
    ASSERT_TRUE(scripted.StartScripted({.replies = {{c.step, c.reply}}, .firstOnly = true}, &why))
        << why;
    WriteProfile(scripted.Port());
    ASSERT_EQ(Cli({"import", "new",
                   ScheduleFile("a.csv", {{"first", LocalTime(-2)}, {"marker", LocalTime(-1)}})}),
              0);
    const std::string log = StartRun();

    ASSERT_TRUE(WaitUntil([&] {
        const std::vector<std::string> got = ScriptedSubjects(scripted);
        return !got.empty() && got.back() == "[Z] marker";
    })) << Output(log);
    EXPECT_EQ(StopRun(), 0);

    const std::vector<std::string> expected =
        c.retried ? std::vector<std::string>{"[Z] first", "[Z] marker"}
                  : std::vector<std::string>{"[Z] marker"};
    EXPECT_EQ(ScriptedSubjects(scripted), expected) << scripted.Sessions();
    EXPECT_NE(Output(log).find(c.reason), std::string::npos) << Output(log);
    const std::vector<OutboxLine> outbox = OutboxList();
    if (c.retried) {
        EXPECT_NE(Output(log).find("メール再送(2回目)"), std::string::npos) << Output(log);
        EXPECT_TRUE(outbox.empty());
    } else {
        EXPECT_NE(Output(log).find("送信失敗(再送しません)"), std::string::npos) << Output(log);
        EXPECT_EQ(Output(log).find("メール再送"), std::string::npos) << Output(log);
        ASSERT_EQ(outbox.size(), 1u);
        ASSERT_EQ(outbox[0].size(), 6u);
        EXPECT_EQ(outbox[0][1], "送信失敗");
        EXPECT_EQ(outbox[0][2], "1");
        EXPECT_NE(outbox[0][4].find("first"), std::string::npos);
        EXPECT_EQ(outbox[0][5].rfind(c.reason, 0), 0u) << outbox[0][5];
    }
}

INSTANTIATE_TEST_SUITE_P(
    CliDeliveryTest, CliDeliveryReplies,
    ::testing::Values(ReplyCase{"GreylistedRecipient", "RCPT", "450 4.7.1 Greylisted", true,
                                "RCPT TO <to@example.com>: 450 4.7.1 Greylisted"},
                      ReplyCase{"UnknownRecipient", "RCPT",
                                "550 5.1.1 <to@example.com>: no such user", false,
                                "RCPT TO <to@example.com>: 550 5.1.1"}),
    [](const auto& info) { return std::string(info.param.name); });

// Killed while a retry waits: the mail waits in the outbox across the restart, the retry
// still comes, and neither it nor the entry's own notification is sent a second time ("due"
// notified again would come before "marker").
TEST_F(CliDeliveryTest, AKillDuringTheBackoffNeitherLosesNorDuplicatesTheMail) {
    SmtpTestServer scripted;
    std::string why;
    ASSERT_TRUE(scripted.StartScripted(
        {.replies = {{"END", "451 4.3.0 Try again later"}}, .firstOnly = true}, &why))
        << why;
    WriteProfile(scripted.Port());
    ASSERT_EQ(Cli({"import", "new",
                   ScheduleFile("a.csv", {{"due", LocalTime(-2)}, {"marker", LocalTime(-1)}})}),
              0);
    std::string first;
    {
        // Six seconds of backoff: the kill comes well inside it.
        ScopedEnv slower("ZENTROVA_RETRY_DELAY_SCALE", "0.1");
        first = StartRun();
    }
    ASSERT_TRUE(WaitUntil([&] { return Output(first).find("再送予定") != std::string::npos; }))
        << Output(first);
    KillRun();

    const std::vector<OutboxLine> waiting = OutboxList();
    ASSERT_EQ(waiting.size(), 1u);
    ASSERT_EQ(waiting[0].size(), 6u);
    EXPECT_EQ(waiting[0][1], "送信待ち");
    EXPECT_EQ(waiting[0][2], "1");
    EXPECT_NE(waiting[0][4].find("due"), std::string::npos);
    EXPECT_EQ(waiting[0][5], "DATA: 451 4.3.0 Try again later");
    EXPECT_TRUE(scripted.ScriptedMessages().empty());

    const std::string second = StartRun();
    ASSERT_TRUE(WaitUntil([&] { return ScriptedSubjects(scripted).size() >= 2; }))
        << Output(second);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_EQ(ScriptedSubjects(scripted), (std::vector<std::string>{"[Z] due", "[Z] marker"}))
        << Output(first) << Output(second);
    EXPECT_NE(Output(second).find("メール再送(2回目)"), std::string::npos) << Output(second);
    EXPECT_TRUE(OutboxList().empty());
}

// Killed while the server holds its reply to the end of DATA: the message may have been taken,
// so the next start reports the outcome as unknown and never sends it again. The next start
// talks to an ordinary server, where a resend would show; "marker" shows that it did send.
TEST_F(CliDeliveryTest, AKillDuringDataIsReportedAsUnknownAndNeverResent) {
    SmtpTestServer holding;
    std::string why;
    ScriptedReplies holdsTheEnd;
    holdsTheEnd.silentAfterData = true;
    ASSERT_TRUE(holding.StartScripted(holdsTheEnd, &why)) << why;
    WriteProfile(holding.Port());
    const Entry held{"held", LocalTime(-2)};
    ASSERT_EQ(Cli({"import", "new", ScheduleFile("a.csv", {held, {"marker", LocalTime(-1)}})}), 0);
    const std::string first = StartRun();
    ASSERT_TRUE(WaitUntil([&] { return holding.Sessions().find("DATA") != std::string::npos; }))
        << Output(first);
    KillRun();

    WriteProfile(server_.Port());
    const std::string second = StartRun();
    const std::string label = held.at.first.substr(5) + " " + held.at.second + " held";
    EXPECT_NE(Output(second).find("送信結果不明(送信中に終了) " + label), std::string::npos)
        << Output(second);
    ASSERT_TRUE(WaitUntil([&] { return server_.Messages().size() == 1; })) << Output(second);
    EXPECT_EQ(StopRun(), 0);
    EXPECT_EQ(Subjects(), std::vector<std::string>{"[Z] marker"});

    const std::vector<OutboxLine> outbox = OutboxList();
    ASSERT_EQ(outbox.size(), 1u);
    ASSERT_EQ(outbox[0].size(), 6u);
    EXPECT_EQ(outbox[0][1], "結果不明");
    EXPECT_EQ(outbox[0][4], label);
    EXPECT_EQ(outbox[0][5], "送信中に終了");
}

}  // namespace
}  // namespace zentrova::testing
