// The mail test of the communication settings: what it sends and what it logs for each result.
#include "engine/EngineFixture.h"

namespace zentrova::testing {
namespace {

using Log = std::vector<std::string>;
using Kind = MailSendResult::Kind;

// The closing text of a test mail that went out; the Sent cases here and in MailTestFinishTest
// expect it as the only message box.
constexpr char kFinished[] =
    "テストが終わりました。\n\nテストにエラーが無ければ、テストメールを確認して下さい。\n\n"
    "メールが受信出来ていれば、通信設定の[OK]ボタンを押して設定を保存して下さい。";

struct MailTestCase {
    const char* name;
    const char* hostMode;  // nullptr: the work folder is missing
    // The kind and code RunMailTest must return for this case.
    MailSendResult result;
    // The lines expected after the start line, in order and with nothing else between them.
    Log log;
    // The icon of the single prompt the test raises.
    Severity severity;
    std::string message;  // %FOLDER% stands for the missing work folder
};

// Replaces only the first %FOLDER%, whose length is 8, and returns a line without it unchanged;
// for example "X%FOLDER%" with "/t/gone" gives "X/t/gone".
std::string WithFolder(std::string line, const std::string& folder) {
    const std::size_t at = line.find("%FOLDER%");
    if (at != std::string::npos) line.replace(at, 8, folder);
    return line;
}

// Runs the fixture once for each MailTestCase of the Results instantiation below.
class MailTestTest : public EngineFixture, public ::testing::WithParamInterface<MailTestCase> {};

TEST_P(MailTestTest, LogsTheResultWithItsText) {
    const MailTestCase& c = GetParam();
    Open();
    // With a host mode the fake mail host is set to it; without one TempDir points at a subfolder
    // of dir_ that is never made, so the mail script cannot be written.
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
    // The start line is always first, whatever the result.
    Log expected{"テストメール送信開始"};
    for (const std::string& line : c.log) expected.push_back(WithFolder(line, dir_ + "/gone"));
    EXPECT_EQ(LogMessages(), expected);
    // A message box either way: the success, or the kind of failure with the host's line.
    EXPECT_EQ(Messages(), Log{WithFolder(c.message, dir_ + "/gone")});
    EXPECT_EQ(prompts_.Severities(), std::vector<Severity>{c.severity});
    // The sent mail is checked only when a host mode was set; the missing-folder case is not
    // checked for mails.
    if (c.hostMode) {
        const std::vector<SentMail> mails = Mails();
        ASSERT_EQ(mails.size(), 1u);
        const SentMail& m = mails[0];
        // To, Cc and Bcc all carry the From address given to RunMailTest.
        EXPECT_EQ(m.to, "tester@example.com");
        EXPECT_EQ(m.cc, "tester@example.com");
        EXPECT_EQ(m.bcc, "tester@example.com");
        EXPECT_EQ(m.subject, "スケジュール通知　テストメール");
        // The body is compared literally, quotes, ampersands and VbCrLf included.
        EXPECT_EQ(m.body,
                  "\"メール送信テストの実施 \" & VbCrLf & "
                  "\"このメールが受信できたら通信設定は完了です。\" & vbCrLf & \"\"");
    }
    EXPECT_EQ(doc_->mail.FromAddress, "me@example.com") << "the test stores nothing";
    // RunMailTest leaves the engine's in-flight state false once it returns.
    EXPECT_FALSE(view_->Engine().MailInFlight()) << "the test's sender is its own";
}

// The lambda makes each case's name its test name.
INSTANTIATE_TEST_SUITE_P(
    Results, MailTestTest,
    ::testing::Values(
        // The kind in words, the exit code in words and the mail host's own first line; never
        // the C library's text for the code, nor the bare code.
        MailTestCase{"Sent",
                     "ok",
                     {Kind::Ended, 0},
                     {"テストメール送信結果：送信しました"},
                     Severity::Information,
                     kFinished},
        MailTestCase{"Refused",
                     "fail",
                     {Kind::Ended, 1},
                     {"テストメール送信結果：メールを送信できませんでした（終了コード 1） SMTP 550 "
                      "mailbox unavailable"},
                     Severity::Error,
                     "メールを送信できませんでした\n\nSMTP 550 mailbox unavailable"},
        MailTestCase{
            "WorkFolderMissing",
            nullptr,
            {Kind::NotPrepared, -1},
            {"作業用のデータが作成出来ません。%FOLDER%",
             "メール送信エラー : メールスクリプトを作成できません: No such file or directory"},
            Severity::Error,
            "メールを送信できませんでした\n\n作業用のデータが作成出来ません。%FOLDER%"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every result the send can come back with, and the mail host's lines of each kind of failure:
// what the log says (the kind in words, an exit code in words, the line), the work-folder line
// for a script that was not written, and the message box with the icon of its severity.
struct FinishCase {
    const char* name;
    // The result handed straight to FinishMailTest, with no mail host run.
    MailSendResult result;
    // The host output; FinishMailTest receives it with a newline added, and the expected lines
    // carry it without one.
    const char* hostLine;
    // The log line after the result prefix; unused for NotPrepared, which logs its own two lines.
    const char* log;
    Severity severity;
    const char* message;  // nullptr: the closing message of a mail that went out
};

class MailTestFinishTest : public EngineFixture,
                           public ::testing::WithParamInterface<FinishCase> {};

TEST_P(MailTestFinishTest, TellsEachResultInWords) {
    const FinishCase& c = GetParam();
    Open();
    // The folder the NotPrepared expectations name in their work-folder line.
    doc_->base.TempDir = "/nowhere";
    view_->FinishMailTest(c.result, std::string(c.hostLine) + "\n");
    // NotPrepared logs the work-folder line and the host line after an error prefix, with no
    // result line; every other kind logs one result line.
    if (c.result.kind == Kind::NotPrepared) {
        EXPECT_EQ(LogMessages(), (Log{"作業用のデータが作成出来ません。/nowhere",
                                      std::string("メール送信エラー : ") + c.hostLine}));
    } else {
        EXPECT_EQ(LogMessages(), Log{std::string("テストメール送信結果：") + c.log});
    }
    // A null message stands for the closing text of a mail that went out.
    EXPECT_EQ(Messages(), Log{c.message ? c.message : kFinished});
    EXPECT_EQ(prompts_.Severities(), std::vector<Severity>{c.severity});
}

// The host line for cases whose words do not depend on it.
constexpr char kHostLine[] = "the host's line";

// Exit code 75 gets its words from the host line: with a "connect" line it reads as no connection,
// with the DATA line as a plain failure. StatusLost reads as sent with code 0 and as failed with
// code 1. StillRunning reads as no connection.
INSTANTIATE_TEST_SUITE_P(
    Results, MailTestFinishTest,
    ::testing::Values(
        FinishCase{"AddressRefused",
                   {Kind::AddressRefused, -2},
                   kHostLine,
                   "メールを送信できませんでした the host's line",
                   Severity::Error,
                   "メールを送信できませんでした\n\nthe host's line"},
        FinishCase{"NotPrepared",
                   {Kind::NotPrepared, -1},
                   kHostLine,
                   nullptr,
                   Severity::Error,
                   "メールを送信できませんでした\n\n作業用のデータが作成出来ません。/nowhere"},
        FinishCase{"NotStarted",
                   {Kind::NotStarted, MailSender::kStartFailed},
                   kHostLine,
                   "メールを送信できませんでした the host's line",
                   Severity::Error,
                   "メールを送信できませんでした\n\nthe host's line"},
        FinishCase{"Sent",
                   {Kind::Ended, 0},
                   kHostLine,
                   "送信しました the host's line",
                   Severity::Information,
                   nullptr},
        FinishCase{"OtherExitCode",
                   {Kind::Ended, 75},
                   "DATA: 451 4.3.0 Try again later",
                   "メールを送信できませんでした（終了コード 75） DATA: 451 4.3.0 Try again later",
                   Severity::Error,
                   "メールを送信できませんでした\n\nDATA: 451 4.3.0 Try again later"},
        FinishCase{"StatusLostSilently",
                   {Kind::StatusLost, 0},
                   kHostLine,
                   "送信しました the host's line",
                   Severity::Information,
                   nullptr},
        FinishCase{"StatusLostWithAWord",
                   {Kind::StatusLost, 1},
                   kHostLine,
                   "メールを送信できませんでした the host's line",
                   Severity::Error,
                   "メールを送信できませんでした\n\nthe host's line"},
        FinishCase{"StillRunning",
                   {Kind::StillRunning, MailSender::kStillRunning},
                   kHostLine,
                   "サーバーに接続できません the host's line",
                   Severity::Error,
                   "サーバーに接続できません\n\nthe host's line"},
        FinishCase{"LoginRefused",
                   {Kind::Ended, 77},
                   "AUTH: 535 5.7.8 Authentication credentials invalid",
                   "認証に失敗しました（終了コード 77） AUTH: 535 5.7.8 Authentication credentials "
                   "invalid",
                   Severity::Error,
                   "認証に失敗しました\n\nAUTH: 535 5.7.8 Authentication credentials invalid"},
        FinishCase{"RecipientRefused",
                   {Kind::Ended, 67},
                   "RCPT TO <a@example.jp>: 550 5.1.1 User unknown",
                   "宛先が拒否されました（終了コード 67） RCPT TO <a@example.jp>: 550 5.1.1 User "
                   "unknown",
                   Severity::Error,
                   "宛先が拒否されました\n\nRCPT TO <a@example.jp>: 550 5.1.1 User unknown"},
        FinishCase{"ConnectionRefused",
                   {Kind::Ended, 75},
                   "connect 127.0.0.1:2525: Connection refused",
                   "サーバーに接続できません（終了コード 75） connect 127.0.0.1:2525: Connection "
                   "refused",
                   Severity::Error,
                   "サーバーに接続できません\n\nconnect 127.0.0.1:2525: Connection refused"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
