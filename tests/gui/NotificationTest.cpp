// Desktop notifications through a fake notification service on this test's private session bus
// (the test runs under dbus-run-session): what is sent, the setting that turns them off, and a
// click that opens what the notification is about.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTest>
#include <QVariantMap>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/DesktopNotifier.h"
#include "gui/TrayIcon.h"
#include "gui/dialogs/DigestConfirmDialog.h"
#include "gui/dialogs/ImportReportDialog.h"
#include "gui/dialogs/OutboxDialog.h"
#include "gui/dialogs/SourcesDialog.h"
#include "notify/Digest.h"
#include "support/SmtpTestServer.h"

namespace zentrova::testing {

// The freedesktop service as far as the program uses it.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Sent {
        QString summary, body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout;
    };
    QList<Sent> sent;

public slots:
    uint Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int expireTimeout) {
        sent << Sent{summary, body, actions, hints, expireTimeout};
        return static_cast<uint>(sent.size());
    }

signals:
    void ActionInvoked(uint id, const QString& action);
};

class NotificationTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void reReadThatDroppedRowsIsNotified_data();
    void reReadThatDroppedRowsIsNotified();
    void clickCallsBackWithTheTopic();
    void clickReadBeforeTheReplyIsNotLost();
    void refusedMailIsNotified();
    void failureStaysUntilClosed();
    void unattendedReReadNotifiesAndTheClickOpensTheReport_data();
    void unattendedReReadNotifiesAndTheClickOpensTheReport();
    void balloonClickOpensWhatItAnnounced();
    void sourceFailureStaysAndTheClickOpensTheSources();

private:
    FakeNotifications service_;
};

void NotificationTest::initTestCase() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) QSKIP("no session bus: run under dbus-run-session");
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
    QVERIFY(
        bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service_,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
}

void NotificationTest::reReadThatDroppedRowsIsNotified_data() {
    QTest::addColumn<int>("setting");
    QTest::addColumn<int>("notified");
    QTest::newRow("on") << 1 << 1;
    QTest::newRow("turned off") << 0 << 0;
}

void NotificationTest::reReadThatDroppedRowsIsNotified() {
    QFETCH(int, setting);
    QFETCH(int, notified);
    service_.sent.clear();
    GuiFixture f;
    f.profile.SetInt(kSectionBase, "DesktopNotify", setting);
    f.Open();
    f.chooserAnswers = {
        f.WriteSchedule("in.csv", {Row("2008/04/03", "10:00", "meeting"), "not,a,row"})};
    WhenShown<gui::ImportReportDialog>([](gui::ImportReportDialog* dialog) { dialog->accept(); });
    f.frame->Action(CommandId::ScheduleNew)->trigger();

    QTRY_COMPARE(service_.sent.size(), notified);
    QTest::qWait(0);
    QCOMPARE(service_.sent.size(), notified);
    if (notified == 0) return;
    QCOMPARE(service_.sent[0].summary,
             QStringLiteral("予定データの読み込みで取り込まなかった行があります。"));
    QVERIFY(service_.sent[0].body.endsWith(QStringLiteral("/in.csv")));
    QCOMPARE(service_.sent[0].actions.first(), QStringLiteral("default"));
}

void NotificationTest::clickCallsBackWithTheTopic() {
    service_.sent.clear();
    gui::DesktopNotifier notifier(nullptr);
    std::vector<gui::DesktopNotifier::Topic> clicked;
    notifier.SetOnClicked([&](gui::DesktopNotifier::Topic t) { clicked.push_back(t); });
    QVERIFY(notifier.Notify(gui::DesktopNotifier::Topic::Outbox, QStringLiteral("a"),
                            QStringLiteral("b"), true));
    QVERIFY(notifier.Notify(gui::DesktopNotifier::Topic::ImportReport, QStringLiteral("c"),
                            QStringLiteral("d"), false));
    QTRY_COMPARE(service_.sent.size(), 2);

    // Signals arrive in the order sent: the clicks that are not ours, between two that are,
    // would show up between them.
    struct Click {
        uint id;
        const char* action;
    } clicks[] = {{2, "default"}, {1, "other"}, {7, "default"}, {1, "default"}};
    for (const Click& c : clicks) emit service_.ActionInvoked(c.id, QString::fromLatin1(c.action));
    const std::vector<gui::DesktopNotifier::Topic> expected = {
        gui::DesktopNotifier::Topic::ImportReport, gui::DesktopNotifier::Topic::Outbox};
    QTRY_VERIFY(clicked.size() >= expected.size());
    QVERIFY(clicked == expected);
}

// A real send: the mail host against a local server that refuses the recipient. The mail fails
// for good, and the desktop hears of it with the mail's title.
void NotificationTest::refusedMailIsNotified() {
    SmtpTestServer server;
    std::string why;
    QVERIFY2(server.StartScripted(
                 {.replies = {{"RCPT", "550 5.1.1 <day@example.com>: no such user"}}}, &why),
             why.c_str());
    service_.sent.clear();
    GuiFixture f;
    qputenv("ZENTROVA_MAILHOST", ZENTROVA_MAILHOST_PATH);
    f.profile.SetInt(kSectionMail, "UseSmtpServer", 1);
    f.profile.SetText(kSectionMail, "SmtpServer", "127.0.0.1");
    f.profile.SetInt(kSectionMail, "SmtpServerPort", server.Port());
    f.profile.SetText(kSectionNotice, "DaySendMailToAddress", "day@example.com");
    f.Open();

    WhenShown<gui::DigestConfirmDialog>([](gui::DigestConfirmDialog* dialog) { dialog->accept(); });
    f.view->Engine().OnDigestCommand(DigestKind::Today);
    QVERIFY(f.view->Engine().MailInFlight());
    // The mail wait's timer, fired by hand, looks at the real mail host until it is done.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&f] {
            f.loop.Fire(TimerId::MailWait);
            return !f.view->Engine().MailInFlight();
        }(),
        60000);

    QTRY_COMPARE(service_.sent.size(), 1);
    QCOMPARE(service_.sent[0].summary, QStringLiteral("メールを送信できませんでした。"));
    QVERIFY2(service_.sent[0].body.contains(QStringLiteral("今日の予定")),
             qPrintable(service_.sent[0].body));
    QVERIFY2(f.LogMessages().join('\n').contains(QStringLiteral("550 5.1.1")),
             qPrintable(f.LogMessages().join('\n')));
}

// A failure waits for the user (0: never expires, urgency critical); other notices go by
// themselves after ten seconds.
void NotificationTest::failureStaysUntilClosed() {
    service_.sent.clear();
    gui::DesktopNotifier notifier(nullptr);
    QVERIFY(notifier.Notify(gui::DesktopNotifier::Topic::Outbox, QStringLiteral("failed"),
                            QStringLiteral("x"), true));
    QVERIFY(notifier.Notify(gui::DesktopNotifier::Topic::Outbox, QStringLiteral("retry"),
                            QStringLiteral("y"), false));
    QTRY_COMPARE(service_.sent.size(), 2);
    QCOMPARE(service_.sent[0].expireTimeout, 0);
    QCOMPARE(service_.sent[0].hints.value(QStringLiteral("urgency")).toInt(), 2);
    QCOMPARE(service_.sent[1].expireTimeout, 10000);
    QCOMPARE(service_.sent[1].hints.value(QStringLiteral("urgency")).toInt(), 1);
}

// A re-read that drops rows while nobody may be watching (the reload another program asks for,
// the daily job's) notifies as a read command does, but no dialog waits for anyone: the notice
// stays, and a click on it shows the rows.
void NotificationTest::unattendedReReadNotifiesAndTheClickOpensTheReport_data() {
    QTest::addColumn<bool>("dailyJob");
    QTest::newRow("reload") << false;
    QTest::newRow("daily job") << true;
}

void NotificationTest::unattendedReReadNotifiesAndTheClickOpensTheReport() {
    QFETCH(bool, dailyJob);
    service_.sent.clear();
    GuiFixture f;
    const QString file = f.WriteSchedule(
        "in.csv", {Row("2008/04/03", "10:00", "meeting"), "not,a,row", "2008/04,x,,bad"});
    f.profile.SetPath(kSectionBase, "ScheduleFile", file.toStdString());
    f.profile.SetInt(kSectionBase, "DataAutoRead", 1);
    f.profile.SetText(kSectionControl, "BatchDateTime", "2008/04/01 09:00");  // due today
    f.Open();
    // The first report dialog, whoever opens it: it must be the click's.
    int dialogs = 0;
    int rowsShown = -1;
    WhenShown<gui::ImportReportDialog>([&](gui::ImportReportDialog* dialog) {
        ++dialogs;
        rowsShown = dialog->Rows()->rowCount();
        dialog->accept();
    });

    if (dailyJob) {
        f.view->Engine().StartNotification();
        QVERIFY(f.loop.Fire(TimerId::Tick));
        QVERIFY(f.LogMessages().contains(
            QStringLiteral("日次処理　スケジュールファイル自動読み込み実行")));
    } else {
        QCOMPARE(f.view->OnReloadSchedule(), 0);
    }
    QTRY_COMPARE(service_.sent.size(), 1);
    QCOMPARE(service_.sent[0].summary,
             QStringLiteral("予定データの読み込みで取り込まなかった行があります。"));
    QVERIFY(service_.sent[0].body.endsWith(QStringLiteral("/in.csv")));
    QTest::qWait(20);
    QCOMPARE(dialogs, 0);

    emit service_.ActionInvoked(1, QStringLiteral("default"));
    QTRY_COMPARE(dialogs, 1);
    QCOMPARE(rowsShown, 2);
}

// Without a notification service the tray's balloon stands in, and a click on it opens what it
// announced, as a click on the notification would.
void NotificationTest::balloonClickOpensWhatItAnnounced() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.unregisterService(QStringLiteral("org.freedesktop.Notifications")));
    struct Restore {
        QDBusConnection bus;
        ~Restore() { bus.registerService(QStringLiteral("org.freedesktop.Notifications")); }
    } restore{bus};
    GuiFixture f;
    const QString file = f.WriteSchedule("in.csv", {Row("2008/04/03", "10:00", "meeting"), "x"});
    f.profile.SetPath(kSectionBase, "ScheduleFile", file.toStdString());
    f.Open();
    gui::TrayIcon tray(*f.frame, *f.view);
    tray.SetTrayAvailability([] { return true; });
    tray.Show();
    f.frame->SetTray(&tray);

    bool outboxOpened = false;
    WhenShown<gui::OutboxDialog>([&](gui::OutboxDialog* dialog) {
        outboxOpened = true;
        dialog->reject();
    });
    QVERIFY(f.frame->Notifier().Notify(gui::DesktopNotifier::Topic::Outbox, QStringLiteral("a"),
                                       QStringLiteral("b"), true));
    emit tray.Icon()->messageClicked();
    QTRY_VERIFY(outboxOpened);

    int reportRows = -1;
    WhenShown<gui::ImportReportDialog>([&](gui::ImportReportDialog* dialog) {
        reportRows = dialog->Rows()->rowCount();
        dialog->accept();
    });
    QCOMPARE(f.view->OnReloadSchedule(), 0);  // the balloon, no dialog
    QTest::qWait(20);
    QCOMPARE(reportRows, -1);
    emit tray.Icon()->messageClicked();
    QTRY_COMPARE(reportRows, 1);
    f.frame->SetTray(nullptr);
}

// A calendar that could not be synced is a failure: the notice names the log line and stays,
// and a click on it opens the sources dialog.
void NotificationTest::sourceFailureStaysAndTheClickOpensTheSources() {
    service_.sent.clear();
    GuiFixture f;
    f.Open();
    bool opened = false;
    WhenShown<gui::SourcesDialog>([&](gui::SourcesDialog* dialog) {
        opened = true;
        dialog->reject();
    });
    const std::string line =
        "カレンダーを同期できません：http://127.0.0.1:9/ x（前回の予定のままです）";
    f.view->ReportSourceTrouble(text::Utf8ToCp932(line));
    QTRY_COMPARE(service_.sent.size(), 1);
    QCOMPARE(service_.sent[0].summary, QStringLiteral("カレンダーを同期できませんでした。"));
    QCOMPARE(service_.sent[0].body, QString::fromStdString(line));
    QCOMPARE(service_.sent[0].expireTimeout, 0);
    QVERIFY(!opened);
    emit service_.ActionInvoked(1, QStringLiteral("default"));
    QTRY_VERIFY(opened);
}

// The service's click signal can be read before its reply to Notify, which carries the id: the
// click is delivered here straight after the call, before the reply can have been read.
void NotificationTest::clickReadBeforeTheReplyIsNotLost() {
    service_.sent.clear();
    gui::DesktopNotifier notifier(nullptr);
    std::vector<gui::DesktopNotifier::Topic> clicked;
    notifier.SetOnClicked([&](gui::DesktopNotifier::Topic t) { clicked.push_back(t); });
    QVERIFY(notifier.Notify(gui::DesktopNotifier::Topic::ImportReport, QStringLiteral("a"),
                            QStringLiteral("b"), false));
    QVERIFY(QMetaObject::invokeMethod(&notifier, "OnActionInvoked", Qt::DirectConnection,
                                      Q_ARG(uint, 1u), Q_ARG(QString, QStringLiteral("default"))));
    QVERIFY(QMetaObject::invokeMethod(&notifier, "OnActionInvoked", Qt::DirectConnection,
                                      Q_ARG(uint, 9u), Q_ARG(QString, QStringLiteral("default"))));
    QTRY_COMPARE(clicked.size(), std::size_t{1});
    QVERIFY(clicked[0] == gui::DesktopNotifier::Topic::ImportReport);
    QTest::qWait(0);
    QCOMPARE(clicked.size(), std::size_t{1});
}

}  // namespace zentrova::testing

using zentrova::testing::NotificationTest;
QTEST_MAIN(NotificationTest)
#include "NotificationTest.moc"
