// The program as a process: one copy per user, and an end that writes the working copy.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <functional>

#include "GuiFixture.h"
#include "gui/DesktopApp.h"
#include "gui/InstanceNotice.h"
#include "platform/SingleInstance.h"
#include "schedule/ScheduleTable.h"
#include "support/FakeClock.h"
#include "support/ScheduleFiles.h"
#include "text/Encoding.h"

using namespace zentrova;
using namespace zentrova::gui;

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    void secondCopyEndsSilentlyAndTheFirstRunsOn();
    void secondStartShowsTheRunningWindow();
    void stopDuringTheStartUpWarningEndsTheProgram();
    void windowAtStart_data();
    void windowAtStart();

private:
    // A working copy with one entry in the data folder, dated far in the past on disk.
    static QString PlantWorkingCopy(const QString& dataFolder);
};

QString StartupTest::PlantWorkingCopy(const QString& dataFolder) {
    const QString csv = dataFolder + "/import.csv";
    testing::WriteScheduleFile(csv.toStdString(),
                               {"2030/04/03,10:00,,meeting,body,1,0,0,0,0,0,0,,,0,,,,"});
    testing::FakeClock clock(2030, 4, 1, 9, 0);
    ScheduleTable table(clock);
    const std::string folder = dataFolder.toStdString();
    if (!table.ReadScheduleCsv(ScheduleTable::Replace, csv.toStdString(), 0).ReadToEnd() ||
        !table.SaveWorkingCopy(folder))
        QTest::qFail("the working copy could not be planted", __FILE__, __LINE__);
    const QString copy = dataFolder + "/$$$_ScheduleSaveData.csv";
    utimbuf old{1000000000, 1000000000};
    utime(copy.toLocal8Bit().constData(), &old);
    return copy;
}

void StartupTest::secondCopyEndsSilentlyAndTheFirstRunsOn() {
    const zentrova::testing::TempFolder folder;
    const QDir root(QString::fromStdString(folder.Path()));
    for (const char* name : {"config", "data/Brindleco/Zentrova", "runtime"})
        QDir(root.path()).mkpath(name);
    QFile::setPermissions(root.path() + "/runtime",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString copy = PlantWorkingCopy(root.path() + "/data/Brindleco/Zentrova");
    QCOMPARE(QFileInfo(copy).lastModified().toSecsSinceEpoch(), 1000000000);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", root.path() + "/config");
    env.insert("XDG_DATA_HOME", root.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", root.path() + "/runtime");
    // No keyring answers: a bus that does not exist, never the user's own.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + root.path() + "/no-bus");
    env.insert("ZENTROVA_MAILHOST", "/bin/true");
    env.remove("DISPLAY");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(ZENTROVA_GUI_PROGRAM, {});
    QVERIFY(first.waitForStarted());
    // The copy that holds the guard serves notices on its socket: then it is up.
    const QString socket = QString::fromStdString(
        platform::SingleInstance::SocketPath((root.path() + "/runtime").toStdString()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket), 20000);

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(ZENTROVA_GUI_PROGRAM, {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QCOMPARE(second.readAllStandardError(), QByteArray());

    // The first is untouched: still running, still serving, its working copy not rewritten.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(QFile::exists(socket));
    QCOMPARE(QFileInfo(copy).lastModified().toSecsSinceEpoch(), 1000000000);

    // Ending it (as a session logout does) goes through the regular end: the document writes
    // the working copy of its non-empty table.
    first.terminate();
    QVERIFY(first.waitForFinished(20000));
    QCOMPARE(first.exitStatus(), QProcess::NormalExit);
    QCOMPARE(first.exitCode(), 0);
    QVERIFY(QFileInfo(copy).lastModified().toSecsSinceEpoch() > 1000000000);
}

void StartupTest::windowAtStart_data() {
    QTest::addColumn<bool>("senderSet");
    QTest::addColumn<bool>("hasTray");
    QTest::addColumn<bool>("background");
    QTest::addColumn<int>("expected");
    const int shown = static_cast<int>(StartWindow::Shown);
    const int minimised = static_cast<int>(StartWindow::Minimised);
    const int inTray = static_cast<int>(StartWindow::InTray);
    QTest::newRow("first start") << false << true << false << shown;
    QTest::newRow("first start, no tray") << false << false << false << shown;
    QTest::newRow("set up") << true << true << false << inTray;
    QTest::newRow("set up, no tray") << true << false << false << minimised;
    // The login start never puts a window in front of the desktop, set up or not.
    QTest::newRow("login start") << false << true << true << inTray;
    QTest::newRow("login start, no tray") << false << false << true << minimised;
    QTest::newRow("login start, set up") << true << true << true << inTray;
}

void StartupTest::windowAtStart() {
    QFETCH(bool, senderSet);
    QFETCH(bool, hasTray);
    QFETCH(bool, background);
    QFETCH(int, expected);
    QCOMPARE(static_cast<int>(WindowAtStart(senderSet, hasTray, background)), expected);
}

// The running copy here is this test's own window; the second start is the program itself.
void StartupTest::secondStartShowsTheRunningWindow() {
    testing::GuiFixture f;
    f.Open();
    Controller* view = f.view.get();
    QWidget* window = f.frame.get();
    struct Case {
        const char* how;
        std::function<void(QWidget&)> put;
    } cases[] = {
        {"hidden", [](QWidget& w) { w.hide(); }},
        {"minimised", [](QWidget& w) { w.showMinimized(); }},
    };
    QFile::setPermissions(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::SingleInstance instance;
    QCOMPARE(instance.Acquire(gui::InstanceNoticeHandler(view, window)),
             platform::SingleInstance::AcquireResult::Acquired);
    for (const Case& c : cases) {
        c.put(*window);
        QVERIFY(!window->isVisible() || window->isMinimized());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.remove("DISPLAY");
        QProcess second;
        second.setProcessEnvironment(env);
        second.start(ZENTROVA_GUI_PROGRAM, {});
        // The second copy waits for the receipt, which this loop gives while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 20000);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY2(window->isVisible() && !window->isMinimized(), c.how);
    }
    // Other notices still reach the controller, and leave the window where it is.
    window->hide();
    gui::InstanceNoticeHandler(view, window)(5);
    QVERIFY(!window->isVisible());
    QVERIFY(f.LogMessages().last().startsWith(
        QStringLiteral("スケジュールデータ更新メッセージ受信 (00000005)")));
}

// The data folder cannot be made, so the start warns in a message box of its own loop, before the
// main loop runs. A stop then must not be lost: the program ends as on any stop, writing the
// working copy (which lies in the folder it fell back to, the current one).
void StartupTest::stopDuringTheStartUpWarningEndsTheProgram() {
    for (int signo : {SIGTERM, SIGINT}) {
        const zentrova::testing::TempFolder folder;
        const QDir root(QString::fromStdString(folder.Path()));
        for (const char* name : {"config", "runtime", "work"}) QDir(root.path()).mkpath(name);
        QFile::setPermissions(root.path() + "/runtime",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile notAFolder(root.path() + "/data");
        QVERIFY(notAFolder.open(QIODevice::WriteOnly));
        notAFolder.close();
        qputenv("XDG_CONFIG_HOME", (root.path() + "/config").toUtf8());
        qputenv("XDG_DATA_HOME", (root.path() + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (root.path() + "/runtime").toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root.path() + "/no-bus").toUtf8());
        const QString copy = PlantWorkingCopy(root.path() + "/work");
        const QString before = QDir::currentPath();
        QDir::setCurrent(root.path() + "/work");

        QString warning;
        bool gaveUp = false;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && warning.isEmpty()) {
                warning = box->text();
                raise(signo);
            }
        });
        poll.start();
        // Only for a program that missed the stop: closes what is open so the test can end.
        QTimer watchdog;
        watchdog.setInterval(10000);
        connect(&watchdog, &QTimer::timeout, [&] {
            gaveUp = true;
            if (QWidget* modal = QApplication::activeModalWidget()) {
                modal->close();
            } else {
                QCoreApplication::quit();
            }
        });
        watchdog.start();

        const int exitCode = gui::DesktopApp::Run(*qApp);
        QDir::setCurrent(before);

        QVERIFY2(warning.startsWith(QStringLiteral("データフォルダを作成できませんでした。")),
                 qPrintable(warning));
        QVERIFY2(!gaveUp, strsignal(signo));
        QCOMPARE(exitCode, 0);
        QVERIFY2(QFileInfo(copy).lastModified().toSecsSinceEpoch() > 1000000000, strsignal(signo));
    }
}

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
