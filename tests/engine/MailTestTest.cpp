// The mail test of the communication settings: what it sends and what it logs for each result.
#include "engine/EngineFixture.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;
using Kind = MailSendResult::Kind;

struct MailTestCase {
    const char* name;
    const char* hostMode;  // nullptr: the work folder is missing
    MailSendResult result;
    Log log;
    bool finishedMessage;
};

class MailTestTest : public EngineFixture, public ::testing::WithParamInterface<MailTestCase> {};

TEST_P(MailTestTest, LogsTheResultWithItsText) {
    const MailTestCase& c = GetParam();
    Open();
    if (c.hostMode) {
        SetHostMode(c.hostMode);
    } else {
        doc_->base.TempDir = dir_ + "/gone";
    }
    MailSettings values = doc_->mail;  // the dialog's values, not the saved ones
    values.FromAddress = "tester@example.com";
    values.Name = "Tester";
    const MailSendResult result = view_->RunMailTest(values);
    EXPECT_EQ(result.kind, c.result.kind);
    EXPECT_EQ(result.code, c.result.code);
    Log expected{"テストメール送信開始"};
    for (std::string line : c.log) {
        const std::size_t folder = line.find("%FOLDER%");
        if (folder != std::string::npos) line.replace(folder, 8, dir_ + "/gone");
        expected.push_back(line);
    }
    EXPECT_EQ(LogMessages(), expected);
    if (c.finishedMessage) {
        EXPECT_EQ(
            Messages(),
            Log{"テストが終わりました。\n\nテストにエラーが無ければ、テストメールを確認して下さい。"
                "\n\nメールが受信出来ていれば、通信設定の[OK]"
                "ボタンを押して設定を保存して下さい。"});
    } else {
        EXPECT_TRUE(Messages().empty());
    }
    if (c.hostMode) {
        const std::vector<SentMail> mails = Mails();
        ASSERT_EQ(mails.size(), 1u);
        const SentMail& m = mails[0];
        EXPECT_EQ(m.to, "tester@example.com");
        EXPECT_EQ(m.cc, "tester@example.com");
        EXPECT_EQ(m.bcc, "tester@example.com");
        EXPECT_EQ(m.subject, "スケジュール通知　テストメール");
        EXPECT_EQ(m.body,
                  "\"メール送信テストの実施 \" & VbCrLf & "
                  "\"このメールが受信できたら通信設定は完了です。\" & vbCrLf & \"\"");
    }
    EXPECT_EQ(doc_->mail.FromAddress, "me@example.com") << "the test stores nothing";
    EXPECT_FALSE(view_->Engine().MailInFlight()) << "the test's sender is its own";
}

INSTANTIATE_TEST_SUITE_P(
    Results, MailTestTest,
    ::testing::Values(
        // The code and the mail host's own first line; never the C library's text for the code.
        MailTestCase{"Sent", "ok", {Kind::Ended, 0}, {"テストメール送信結果：0x00000000 "}, true},
        MailTestCase{"Refused",
                     "fail",
                     {Kind::Ended, 1},
                     {"テストメール送信結果：0x00000001 SMTP 550 mailbox unavailable"},
                     false},
        MailTestCase{
            "WorkFolderMissing",
            nullptr,
            {Kind::NotPrepared, -1},
            {"作業用のデータが作成出来ません。%FOLDER%",
             "メール送信エラー : メールスクリプトを作成できません: No such file or directory"},
            false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every result the send can come back with: the code the log shows for it, the work-folder line
// for a script that was not written, and the closing message only for a mail that went out.
struct FinishCase {
    const char* name;
    MailSendResult result;
    Log log;
    bool finishedMessage;
};

class MailTestFinishTest : public EngineFixture,
                           public ::testing::WithParamInterface<FinishCase> {};

TEST_P(MailTestFinishTest, LogsTheCodeOfEachResult) {
    const FinishCase& c = GetParam();
    Open();
    doc_->base.TempDir = "/nowhere";
    view_->FinishMailTest(c.result, "the host's line\n");
    EXPECT_EQ(LogMessages(), c.log);
    EXPECT_EQ(Messages().size(), c.finishedMessage ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Results, MailTestFinishTest,
    ::testing::Values(
        FinishCase{"AddressRefused",
                   {Kind::AddressRefused, -2},
                   {"テストメール送信結果：0xfffffffe the host's line"},
                   false},
        FinishCase{
            "NotPrepared",
            {Kind::NotPrepared, -1},
            {"作業用のデータが作成出来ません。/nowhere", "メール送信エラー : the host's line"},
            false},
        FinishCase{"NotStarted",
                   {Kind::NotStarted, MailSender::kStartFailed},
                   {"テストメール送信結果：0x0000007f the host's line"},
                   false},
        FinishCase{
            "Sent", {Kind::Ended, 0}, {"テストメール送信結果：0x00000000 the host's line"}, true},
        FinishCase{"ExitCode",
                   {Kind::Ended, 75},
                   {"テストメール送信結果：0x0000004b the host's line"},
                   false},
        FinishCase{"StatusLostSilently",
                   {Kind::StatusLost, 0},
                   {"テストメール送信結果：0x00000000 the host's line"},
                   true},
        FinishCase{"StatusLostWithAWord",
                   {Kind::StatusLost, 1},
                   {"テストメール送信結果：0x00000001 the host's line"},
                   false},
        FinishCase{"StillRunning",
                   {Kind::StillRunning, MailSender::kStillRunning},
                   {"テストメール送信結果：0x00000103 the host's line"},
                   false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
