// The calendar sources in the window, offscreen, against the local feed server: the dialog
// under ツール that adds, tests and removes a source through the same service as the command
// line, and a failed sync in the status pane and the tray's mark.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>
#include <memory>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/TrayIcon.h"
#include "gui/dialogs/SourcesDialog.h"
#include "sources/Http.h"
#include "sources/SourceService.h"
#include "support/CalendarTestServers.h"
#include "support/EnvAndFiles.h"
#include "support/SmtpTestServer.h"

namespace zentrova::testing {

// Each slot starts its own local feed server, so no slot depends on another's state.
class SourcesGuiTest : public QObject {
    Q_OBJECT
private slots:
    void dialogAddsTestsAndRemovesAFeed();
    void aFailedSyncShowsInThePaneTheTrayAndTheDialog();
    void aSelfSignedServerIsAddedWithTheChosenCaFileAndShowsIt();
};

namespace {

// One event on the day after the fixture's clock, in floating time.
std::string Feed(const std::string& summary) {
    // A minimal iCalendar body with CRLF line endings. DTSTART has no Z, and only SUMMARY changes
    // between calls.
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:f1\r\n"
           "DTSTAMP:20080101T000000Z\r\nDTSTART:20080403T090000\r\nSUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

bool HasEntry(const ScheduleTable& table, const std::string& subject) {
    // Scans only the first Count entries and returns false on an empty table.
    for (int i = 0; i < table.Count; ++i) {
        if (table.Entries[i].Subject == subject) return true;
    }
    return false;
}

QStringList Row(QTableWidget* table, int row) {
    QStringList out;
    // The cells are returned in column order, so the indexes used on the result are column
    // numbers.
    for (int column = 0; column < table->columnCount(); ++column)
        out << table->item(row, column)->text();
    return out;
}

}  // namespace

void SourcesGuiTest::dialogAddsTestsAndRemovesAFeed() {
    IcsFeedServer feed;
    std::string why;
    // On failure Start fills why, and QVERIFY2 reports it as the reason.
    QVERIFY2(feed.Start(&why), why.c_str());
    WriteFile(feed.FeedFile(), Feed("Standup"));
    const QString url = QString::fromStdString(feed.Url("/feed.ics"));
    GuiFixture f;
    f.Open();

    // Each flag starts at the opposite of its expected value, and rowsAfterRemove starts at -1, so
    // the checks fail if the handler never runs.
    bool buttonsBeforeAdd = true, buttonsAfterRemove = true;
    QStringList added;
    bool firstSelected = false, entryAdded = false, keptOnCancel = false, entryRemoved = false;
    int rowsAfterRemove = -1;
    std::vector<GuiFixture::Message> testMessages;
    WhenShown<gui::SourcesDialog>([&](gui::SourcesDialog* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableSources"));
        auto* test = dialog->findChild<QPushButton*>(QStringLiteral("buttonTest"));
        auto* remove = dialog->findChild<QPushButton*>(QStringLiteral("buttonRemove"));
        // With no source yet, neither test nor remove may be enabled.
        buttonsBeforeAdd = test->isEnabled() || remove->isEnabled();
        dialog->findChild<QLineEdit*>(QStringLiteral("editUrl"))->setText(url);
        ClickButton(dialog, QStringLiteral("追加(&A)"));
        // The row is read only when there is exactly one. Otherwise added stays empty, and the
        // first check fails with the log as its message.
        if (table->rowCount() == 1) added = Row(table, 0);
        firstSelected = !table->selectedItems().isEmpty() && test->isEnabled();
        // Adding a source syncs it at once, so the feed's event is already in the document's
        // table.
        entryAdded = HasEntry(f.view->GetDocument().table, "Standup");

        // Messages are cleared first so that testMessages holds only what the test button
        // produced.
        f.messages.clear();
        ClickButton(dialog, QStringLiteral("テスト(&T)"));
        testMessages = f.messages;

        // okAnswers answers the remove confirmation. The first remove is refused and keeps the
        // row; the second is accepted.
        f.okAnswers = {false};
        ClickButton(dialog, QStringLiteral("削除(&D)"));
        keptOnCancel = table->rowCount() == 1;
        f.okAnswers = {true};
        ClickButton(dialog, QStringLiteral("削除(&D)"));
        rowsAfterRemove = table->rowCount();
        entryRemoved = !HasEntry(f.view->GetDocument().table, "Standup");
        buttonsAfterRemove = test->isEnabled() || remove->isEnabled();
        ClickButton(dialog, QStringLiteral("閉じる"));
    });
    f.frame->OnCommand(CommandId::Sources);

    QVERIFY2(!added.isEmpty(), qPrintable(f.LogMessages().join('\n')));
    // Column 1 holds the URL, column 3 the last sync time and column 4 the result.
    QCOMPARE(added[1], url);
    QVERIFY(!added[3].isEmpty());  // the time of the first sync
    QCOMPARE(added[4], QStringLiteral("OK"));
    QVERIFY(!buttonsBeforeAdd);
    QVERIFY(firstSelected);
    QVERIFY(entryAdded);
    QCOMPARE(testMessages.size(), std::size_t{1});
    QCOMPARE(testMessages[0].text, QStringLiteral("カレンダーを同期できました。"));
    QVERIFY(keptOnCancel);
    QCOMPARE(rowsAfterRemove, 0);
    QVERIFY(entryRemoved);
    QVERIFY(!buttonsAfterRemove);
    QVERIFY(f.LogMessages().contains(QStringLiteral("カレンダーを削除しました：") + url));
}

void SourcesGuiTest::aFailedSyncShowsInThePaneTheTrayAndTheDialog() {
    // Held in a unique_ptr so the server can be destroyed partway through the test.
    auto feed = std::make_unique<IcsFeedServer>();
    std::string why;
    QVERIFY2(feed->Start(&why), why.c_str());
    WriteFile(feed->FeedFile(), Feed("Standup"));
    const std::string url = feed->Url("/feed.ics");
    GuiFixture f;
    f.Open();
    sources::CurlHttpClient http;
    // The service is built directly over the view's document and log. Its save callback writes the
    // table through the view.
    sources::SourceService service(f.view->GetDocument(), f.view->Log(), http,
                                   [&f] { return f.view->SaveTableNow(); });
    QVERIFY(service.Add(url, "", "").id);
    QVERIFY(service.Sync());
    // PublishSources hands the service's state to the view, where the status pane and the tray
    // read it.
    sources::PublishSources(*f.view, service);
    QLabel* pane = f.frame->Pane(StatusPane::Sources);
    QVERIFY(!pane->isVisible());
    QVERIFY(gui::TrayStateOf(*f.view).mark != gui::TrayMark::Failures);

    // Destroying the server makes the next sync fail.
    feed.reset();  // the server is gone
    QVERIFY(!service.Sync());
    // The first failing sync reports one new failure. The repeat at the next sync reports none,
    // because that failure is already known.
    QCOMPARE(service.NewFailures().size(), std::size_t{1});
    sources::PublishSources(*f.view, service);
    QCOMPARE(pane->text(), QStringLiteral("カレンダー同期失敗 1"));
    QVERIFY(pane->isVisible());
    QVERIFY(gui::TrayStateOf(*f.view).mark == gui::TrayMark::Failures);
    // The failed sync keeps the event from the last successful one.
    QVERIFY(HasEntry(f.view->GetDocument().table, "Standup"));  // the last good copy
    // Still failing: the pane stays, but there is nothing new to notice.
    QVERIFY(!service.Sync());
    QVERIFY(service.NewFailures().empty());

    QString result;
    WhenShown<gui::SourcesDialog>([&](gui::SourcesDialog* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableSources"));
        // Column 4 is the result column, which must show something other than OK.
        if (table->rowCount() == 1) result = table->item(0, 4)->text();
        ClickButton(dialog, QStringLiteral("閉じる"));
    });
    f.frame->OnCommand(CommandId::Sources);
    QVERIFY(!result.isEmpty());
    QVERIFY(result != QStringLiteral("OK"));
}

void SourcesGuiTest::aSelfSignedServerIsAddedWithTheChosenCaFileAndShowsIt() {
    IcsFeedServer feed;
    std::string why;
    const std::string& certificate = SmtpTestServer::CertificateFile();
    // The TLS server uses the SMTP test server's certificate and key, which no default CA list
    // vouches for.
    QVERIFY2(feed.StartTls(certificate, SmtpTestServer::KeyFile(), &why), why.c_str());
    WriteFile(feed.FeedFile(), Feed("Private"));
    // The fingerprint is computed here so the refusal message can be checked to contain it.
    const std::string seen = CertificateFingerprint(certificate);
    GuiFixture f;
    f.Open();

    std::vector<GuiFixture::Message> refused;
    int rowsAfterRefusal = -1;
    QString chooserStart, trustShown, result;
    bool fieldsCleared = false;
    WhenShown<gui::SourcesDialog>([&](gui::SourcesDialog* dialog) {
        auto* table = dialog->findChild<QTableWidget*>(QStringLiteral("tableSources"));
        auto* caFile = dialog->findChild<QLineEdit*>(QStringLiteral("editCaFile"));
        dialog->findChild<QLineEdit*>(QStringLiteral("editUrl"))
            ->setText(QString::fromStdString(feed.Url("/feed.ics")));
        f.messages.clear();
        // Without a CA file the add is refused with one message and no row is added.
        ClickButton(dialog, QStringLiteral("追加(&A)"));
        refused = f.messages;
        rowsAfterRefusal = table->rowCount();

        // The field's text becomes the picker's start path. The picker is replaced by a lambda
        // that records that path and returns the certificate file without a file dialog.
        caFile->setText(QStringLiteral("/start/here.pem"));
        dialog->SetCaFilePicker([&](QWidget*, const QString& start) -> std::optional<QString> {
            chooserStart = start;
            return QString::fromStdString(certificate);
        });
        ClickButton(dialog, QStringLiteral("ファイル指定(&F)"));
        // The second add uses the chosen CA file and should succeed.
        ClickButton(dialog, QStringLiteral("追加(&A)"));
        if (table->rowCount() == 1) result = table->item(0, 4)->text();
        trustShown = dialog->findChild<QLabel*>(QStringLiteral("labelTrust"))->text();
        // After a successful add the CA file field is expected to be empty.
        fieldsCleared = caFile->text().isEmpty();
        ClickButton(dialog, QStringLiteral("閉じる"));
    });
    f.frame->OnCommand(CommandId::Sources);

    QCOMPARE(refused.size(), std::size_t{1});
    QVERIFY2(refused[0].text.contains(QString::fromStdString("SHA-256: " + seen)),
             qPrintable(refused[0].text));
    QCOMPARE(rowsAfterRefusal, 0);
    QCOMPARE(chooserStart, QStringLiteral("/start/here.pem"));
    QCOMPARE(result, QStringLiteral("OK"));
    QVERIFY(HasEntry(f.view->GetDocument().table, "Private"));
    QCOMPARE(trustShown, QStringLiteral("証明書の確認：CA証明書ファイル ") +
                             QString::fromStdString(certificate));
    QVERIFY(fieldsCleared);
}

}  // namespace zentrova::testing

using zentrova::testing::SourcesGuiTest;
QTEST_MAIN(SourcesGuiTest)
#include "SourcesGuiTest.moc"
