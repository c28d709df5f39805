#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <chrono>
#include <future>

#include "DialogTestSupport.h"
#include "gui/dialogs/CommunicationSettingsDialog.h"
#include "gui/dialogs/Dialogs.h"
#include "mail/MailSender.h"
#include "support/CountingKeyring.h"
#include "text/Encoding.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

// The controls that the two check boxes enable, in the order of the dialog.
const char* const kServerControls[] = {"labelSmtpServer", "editSmtpServer", "labelSmtpServerPort",
                                       "editSmtpServerPort", "checkAttestation"};
const char* const kAccountControls[] = {
    "labelSmtpUser",       "editSmtpUser",       "labelSmtpPass",  "editSmtpPass",
    "labelTlsFingerprint", "editTlsFingerprint", "labelTlsCaFile", "editTlsCaFile"};

QWidget* Widget(QWidget* dialog, const QString& name) { return Control<QWidget>(dialog, name); }

}  // namespace

class CommunicationSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void enablingRule_data();
    void enablingRule();
    void enablingFollowsClicks();
    void portField_data();
    void portField();
    void confirmSavesMailAndNoticeSections();
    void confirmPutsThePasswordInTheKeyring_data();
    void confirmPutsThePasswordInTheKeyring();
    void renamedAccountLeavesNoItemBehind();
    void openedBeforeTheDeferredLookupShowsTheKeptPassword();
    void mailTestCancelledLogsNothing();
    void mailTestRunsAwayFromTheWindow();
    void mailTestWithoutWorkFolder();
    void mailTestShowsTheMailHostsFirstLine();
};

void CommunicationSettingsDialogTest::enablingRule_data() {
    QTest::addColumn<int>("useServer");
    QTest::addColumn<int>("attestation");
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("account");
    QTest::newRow("no server, no authentication") << 0 << 0 << false << false;
    QTest::newRow("no server, authentication") << 0 << 1 << false << false;
    QTest::newRow("server only") << 1 << 0 << true << false;
    QTest::newRow("server with authentication") << 1 << 1 << true << true;
}

void CommunicationSettingsDialogTest::enablingRule() {
    QFETCH(int, useServer);
    QFETCH(int, attestation);
    QFETCH(bool, server);
    QFETCH(bool, account);
    DialogHarness h;
    h.doc->mail.UseSmtpServer = useServer;
    h.doc->mail.Attestation = attestation;
    CommunicationSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->mail);

    for (const char* name : kServerControls) QCOMPARE(Widget(&dialog, name)->isEnabled(), server);
    for (const char* name : kAccountControls) QCOMPARE(Widget(&dialog, name)->isEnabled(), account);
    QVERIFY(Widget(&dialog, "editName")->isEnabled());
    QVERIFY(Widget(&dialog, "editFromAddress")->isEnabled());
    QCOMPARE(Control<QLineEdit>(&dialog, "editSmtpPass")->echoMode(), QLineEdit::Password);
}

// Setting the server switch while authentication is set enables all nine at once; clearing it
// disables them all again, whatever authentication holds.
void CommunicationSettingsDialogTest::enablingFollowsClicks() {
    DialogHarness h;
    h.doc->mail.UseSmtpServer = 0;
    h.doc->mail.Attestation = 1;
    CommunicationSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->mail);
    auto* useServer = Control<QCheckBox>(&dialog, "checkUseSmtpServer");

    useServer->click();
    for (const char* name : kServerControls) QVERIFY(Widget(&dialog, name)->isEnabled());
    for (const char* name : kAccountControls) QVERIFY(Widget(&dialog, name)->isEnabled());
    Control<QCheckBox>(&dialog, "checkAttestation")->click();
    for (const char* name : kAccountControls) QVERIFY(!Widget(&dialog, name)->isEnabled());
    Control<QCheckBox>(&dialog, "checkAttestation")->click();
    useServer->click();
    for (const char* name : kServerControls) QVERIFY(!Widget(&dialog, name)->isEnabled());
    for (const char* name : kAccountControls) QVERIFY(!Widget(&dialog, name)->isEnabled());
}

void CommunicationSettingsDialogTest::portField_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("port");  // -1: refused
    QTest::addColumn<QString>("message");
    const QString notPositive = QStringLiteral("正の整数を入力してください。");
    const QString noPort = QStringLiteral("0 から 65535 までの整数を入力してください。");
    QTest::newRow("plain") << "587" << 587 << QString();
    QTest::newRow("blanks first") << "  465" << 465 << QString();
    QTest::newRow("trailing text ignored") << "25x" << 25 << QString();
    QTest::newRow("the last port") << "65535" << 65535 << QString();
    QTest::newRow("empty") << "" << -1 << notPositive;
    QTest::newRow("letters") << "smtp" << -1 << notPositive;
    QTest::newRow("negative") << "-25" << -1 << notPositive;
    QTest::newRow("beyond 32 bits") << "99999999999" << -1 << notPositive;
    QTest::newRow("beyond the last port") << "65536" << -1 << noPort;
    QTest::newRow("five digits, no port") << "99999" << -1 << noPort;
}

// A refused port shows the stock message and keeps the dialog open with nothing logged.
void CommunicationSettingsDialogTest::portField() {
    QFETCH(QString, typed);
    QFETCH(int, port);
    QFETCH(QString, message);
    DialogHarness h;
    CommunicationSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->mail);
    Control<QLineEdit>(&dialog, "editSmtpServerPort")->setText(typed);
    dialog.show();

    dialog.accept();

    if (port < 0) {
        QCOMPARE(boxes.messages, std::vector<QString>{message});
        QVERIFY(dialog.isVisible());
        QVERIFY(h.LogText().empty());
    } else {
        QVERIFY(boxes.messages.empty());
        QCOMPARE(dialog.result(), kDialogConfirmed);
        QCOMPARE(dialog.Values().SmtpServerPort, port);
        QCOMPARE(h.LastLogMessage(), QStringLiteral("通信設定完了"));
    }
}

void CommunicationSettingsDialogTest::confirmSavesMailAndNoticeSections() {
    DialogHarness h;
    h.doc->mail.UseSmtpServer = 0;  // disabled fields are still taken over
    WhenModal([&](QDialog* dialog) {
        Control<QLineEdit>(dialog, "editName")->setText(QStringLiteral("予定係"));
        Control<QLineEdit>(dialog, "editSmtpServer")->setText(QStringLiteral("smtp.example.jp"));
        Control<QLineEdit>(dialog, "editSmtpPass")->setText(QStringLiteral("secret"));
        Control<QLineEdit>(dialog, "editTlsFingerprint")->setText(QStringLiteral("ab:cd:ef"));
        Control<QLineEdit>(dialog, "editTlsCaFile")->setText(QStringLiteral("/etc/ssl/社内CA.pem"));
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunCommunicationSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(h.doc->mail.Name, Sj("予定係"));
    QCOMPARE(h.doc->mail.SmtpServer, std::string("smtp.example.jp"));
    QCOMPARE(h.doc->mail.SmtpPass, std::string("secret"));
    QCOMPARE(h.doc->mail.UseSmtpServer, 0);
    QCOMPARE(h.profile.GetText(kSectionMail, "SmtpServer", ""), std::string("smtp.example.jp"));
    QCOMPARE(h.profile.GetText(kSectionMail, "TlsFingerprint", ""), std::string("ab:cd:ef"));
    QCOMPARE(h.profile.GetPath(kSectionMail, "TlsCaFile", ""), std::string("/etc/ssl/社内CA.pem"));
    QVERIFY(h.profile.HasSection(kSectionNotice));
    QVERIFY(!h.profile.HasSection(kSectionBase));
    QCOMPARE(h.LastLogMessage(), QStringLiteral("通信設定完了"));
}

void CommunicationSettingsDialogTest::confirmPutsThePasswordInTheKeyring_data() {
    QTest::addColumn<bool>("keyringAnswers");
    QTest::addColumn<QString>("logged");
    QTest::newRow("a keyring answers")
        << true << QStringLiteral("SMTPパスワードはデスクトップのキーリングに保管されています");
    QTest::newRow("none answers")
        << false
        << QStringLiteral(
               "SMTPパスワードは設定ファイルに保管されています（キーリング"
               "を使用できません：no keyring in this test）");
}

// The dialog's password goes where the settings keep it: the keyring when one answers (the
// profile then holds none), else scrambled in the profile; the log says which, never the password.
void CommunicationSettingsDialogTest::confirmPutsThePasswordInTheKeyring() {
    QFETCH(bool, keyringAnswers);
    QFETCH(QString, logged);
    DialogHarness h;
    MemorySecretStore keyring;
    keyring.SetAvailable(keyringAnswers);
    h.Close();
    h.passwords = {&keyring};
    h.Open(h.workDir.Path(), h.prompts);
    h.doc->mail.Attestation = 1;
    WhenModal([&](QDialog* dialog) {
        Control<QLineEdit>(dialog, "editSmtpUser")->setText(QStringLiteral("taro"));
        Control<QLineEdit>(dialog, "editSmtpPass")->setText(QStringLiteral("secret"));
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunCommunicationSettings(nullptr, *h.view), kDialogConfirmed);

    keyring.SetAvailable(true);
    const SecretResult stored = keyring.Lookup({"smtp", "taro"});
    QCOMPARE(stored.state == SecretResult::State::Done, keyringAnswers);
    QCOMPARE(h.profile.GetText(kSectionMail, "SmtpPass", "none").empty(), keyringAnswers);
    if (keyringAnswers) QCOMPARE(stored.secret, std::string("secret"));
    QCOMPARE(h.LastLogMessage(), logged);
    QVERIFY(h.LogText().find("secret") == std::string::npos);
}

// The keyring's item is named by the account: after a rename only the new account's is left.
void CommunicationSettingsDialogTest::renamedAccountLeavesNoItemBehind() {
    DialogHarness h;
    MemorySecretStore keyring;
    keyring.Store({"smtp", "taro"}, "label", "old");
    h.profile.SetText(kSectionMail, "SmtpUser", "taro");
    h.Close();
    h.passwords = {&keyring};
    h.Open(h.workDir.Path(), h.prompts);
    QCOMPARE(h.doc->mail.SmtpPass, std::string("old"));
    WhenModal([&](QDialog* dialog) {
        Control<QLineEdit>(dialog, "editSmtpUser")->setText(QStringLiteral("hanako"));
        Control<QLineEdit>(dialog, "editSmtpPass")->setText(QStringLiteral("new"));
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunCommunicationSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(keyring.Items().size(), std::size_t{1});
    QCOMPARE(keyring.Items().begin()->first.account, std::string("hanako"));
    QCOMPARE(keyring.Items().begin()->second.secret, std::string("new"));
}

// The desktop program asks the keyring after its first paint; a dialog opened before that asks
// it first, so it shows (and its mail test sends, and its OK stores) the kept password rather
// than the empty one of a document that has not yet asked.
void CommunicationSettingsDialogTest::openedBeforeTheDeferredLookupShowsTheKeptPassword() {
    DialogHarness h;
    CountingKeyring keyring;
    keyring.store.Store({"smtp", "taro"}, "label", "kept");
    h.profile.SetText(kSectionMail, "SmtpUser", "taro");
    h.Close();
    h.passwords = {&keyring};
    h.lookup = PasswordLookup::Later;
    h.Open(h.workDir.Path(), h.prompts);
    QCOMPARE(keyring.Calls(), 0);
    QString shown;
    WhenModal([&](QDialog* dialog) {
        shown = Control<QLineEdit>(dialog, "editSmtpPass")->text();
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunCommunicationSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(shown, QStringLiteral("kept"));
    QCOMPARE(keyring.lookups, 1);
    QCOMPARE(keyring.store.Lookup({"smtp", "taro"}).secret, std::string("kept"));
}

// The question names the address the test goes to: the sender's own, as typed in the dialog.
void CommunicationSettingsDialogTest::mailTestCancelledLogsNothing() {
    DialogHarness h;
    CommunicationSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->mail);
    Control<QLineEdit>(&dialog, "editFromAddress")->setText(QStringLiteral("named@example.com"));
    RecordedMessages boxes;
    boxes.answers = {false};
    dialog.SetMessages(boxes.Install());
    bool sent = false;
    dialog.SetMailTestSend([&](MailSender&) {
        sent = true;
        return MailSendResult{MailSendResult::Kind::Ended, 0};
    });

    Control<QPushButton>(&dialog, "buttonMailTest")->click();

    QCOMPARE(
        boxes.questions,
        std::vector<QString>{QStringLiteral("named@example.com 宛にテストメールを送信します")});
    QVERIFY(boxes.kinds == std::vector<Question>{Question::Plain});
    QVERIFY(!sent);
    QVERIFY(!dialog.MailTestRunning());
    QVERIFY(h.LogText().empty());
}

// The blocking send runs on a worker thread: while it waits, the window's loop goes on (its
// timers fire), the dialog cannot be closed, and its buttons are disabled. The send gets the
// values as they stand in the dialog, not the saved ones; the result is logged on this thread.
void CommunicationSettingsDialogTest::mailTestRunsAwayFromTheWindow() {
    DialogHarness h;
    CommunicationSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    boxes.answers = {true};
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->mail);
    Control<QLineEdit>(&dialog, "editFromAddress")->setText(QStringLiteral("me@example.jp"));
    Control<QLineEdit>(&dialog, "editSmtpServerPort")->setText(QStringLiteral("2525 "));
    std::promise<MailSendResult> release;
    std::shared_future<MailSendResult> result = release.get_future().share();
    std::string to, cc, bcc;
    int port = 0;
    dialog.SetMailTestSend([&, result](MailSender& mail) {
        to = mail.MailTo;
        cc = mail.MailCc.value_or("");
        bcc = mail.MailBcc.value_or("");
        port = mail.Account.SmtpServerPort;
        // Bounded, so that a send run on the UI thread fails the test instead of hanging it.
        if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            return MailSendResult{MailSendResult::Kind::AddressRefused, -2};
        return result.get();
    });
    QSignalSpy finished(&dialog, &CommunicationSettingsDialog::MailTestFinished);
    dialog.show();
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(1);

    Control<QPushButton>(&dialog, "buttonMailTest")->click();

    QVERIFY(dialog.MailTestRunning());
    QTRY_VERIFY(ticks >= 5);
    for (const char* name : {"buttonOk", "buttonCancel", "buttonMailTest"})
        QVERIFY(!Control<QPushButton>(&dialog, name)->isEnabled());
    dialog.reject();
    QVERIFY(dialog.isVisible());
    QVERIFY(finished.isEmpty());

    release.set_value({MailSendResult::Kind::Ended, 0});
    QVERIFY(finished.wait(10000));

    const auto sent = finished.first().first().value<MailSendResult>();
    QVERIFY(sent.kind == MailSendResult::Kind::Ended);
    QCOMPARE(sent.code, 0);
    QCOMPARE(to, std::string("me@example.jp"));
    QCOMPARE(cc, to);
    QCOMPARE(bcc, to);
    QCOMPARE(port, 2525);
    for (const char* name : {"buttonOk", "buttonCancel", "buttonMailTest"})
        QVERIFY(Control<QPushButton>(&dialog, name)->isEnabled());
    QVERIFY(h.LogText().find(Sj("テストメール送信開始")) != std::string::npos);
    QCOMPARE(h.LastLogMessage(), QStringLiteral("テストメール送信結果：送信しました"));
    QVERIFY(h.prompts.Severities() == std::vector<Severity>{Severity::Information});
    QVERIFY(h.doc->mail.FromAddress.empty());  // nothing is stored by a test
}

void CommunicationSettingsDialogTest::mailTestWithoutWorkFolder() {
    DialogHarness h;
    CommunicationSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    boxes.answers = {true};
    dialog.SetMessages(boxes.Install());
    dialog.SetMailTestSend([](MailSender&) {
        return MailSendResult{MailSendResult::Kind::NotPrepared, -1};
    });
    QSignalSpy finished(&dialog, &CommunicationSettingsDialog::MailTestFinished);

    Control<QPushButton>(&dialog, "buttonMailTest")->click();
    QVERIFY(finished.wait(10000));

    QVERIFY(h.LastLogMessage().startsWith(QStringLiteral("作業用のデータが作成出来ません。")));
    QVERIFY(h.prompts.Severities() == std::vector<Severity>{Severity::Error});
    QVERIFY(QString::fromStdString(text::Cp932ToUtf8(h.prompts.Messages().at(0)))
                .startsWith(QStringLiteral(
                    "メールを送信できませんでした\n\n作業用のデータが作成出来ません。")));
}

// The result is the kind of failure in words and the mail host's own first line, never the C
// library's text for the code (67 would read "Link has been severed") nor the bare code; the
// reply after the step survives in the log, and the message box shows both with the error icon.
void CommunicationSettingsDialogTest::mailTestShowsTheMailHostsFirstLine() {
    DialogHarness h;
    CommunicationSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    boxes.answers = {true};
    dialog.SetMessages(boxes.Install());
    const std::string line =
        "RCPT TO <someone.with.a.long.address@example.jp>: 550 5.1.1 User unknown in local table";
    dialog.SetMailTestSend([&](MailSender& mail) {
        mail.MailErrorText = line + "\n";
        return MailSendResult{MailSendResult::Kind::Ended, 67};
    });
    QSignalSpy finished(&dialog, &CommunicationSettingsDialog::MailTestFinished);

    Control<QPushButton>(&dialog, "buttonMailTest")->click();
    QVERIFY(finished.wait(10000));

    const std::string expected = "宛先が拒否されました（終了コード 67） " + line;
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("labelTestResult"))->text(),
             QString::fromStdString(expected));
    // The log line is too short for all of it: the rest goes on, indented, on the next line.
    const std::vector<std::string> messages = h.LogMessages();
    QVERIFY(messages.size() >= 2);
    const std::string& last = messages.back();
    QCOMPARE(last.substr(0, 2), std::string("  "));
    QCOMPARE(messages[messages.size() - 2] + last.substr(2), "テストメール送信結果：" + expected);
    QVERIFY(h.prompts.Severities() == std::vector<Severity>{Severity::Error});
    QCOMPARE(text::Cp932ToUtf8(h.prompts.Messages().at(0)), "宛先が拒否されました\n\n" + line);
}

ZENTROVA_DIALOG_TEST_MAIN(CommunicationSettingsDialogTest)
#include "CommunicationSettingsDialogTest.moc"
