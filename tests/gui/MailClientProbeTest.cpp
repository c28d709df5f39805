// The desktop's mail program is asked only once the window is shown: a start in the background
// runs no query, and the answer, when it comes, is the desktop's.
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "gui/MailClientProbe.h"
#include "support/TempFolder.h"

namespace zentrova::testing {
namespace {

class MailClientProbeTest : public QObject {
    Q_OBJECT

    TempFolder folder_;
    std::string marker_;
    QByteArray oldPath_;

    // An xdg-mime of our own first on PATH: it notes each query and prints `answer`.
    void FakeXdgMime(const std::string& answer) {
        const std::string script = folder_.Path() + "/xdg-mime";
        std::ofstream(script) << "#!/bin/sh\necho run >> '" << marker_ << "'\necho '" << answer
                              << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    bool Queried() const { return std::filesystem::exists(marker_); }

private slots:
    void init() {
        QVERIFY(!folder_.Path().empty());
        marker_ = folder_.Path() + "/queried";
        std::filesystem::remove(marker_);
        oldPath_ = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(folder_.Path()) + ":" + oldPath_);
    }
    void cleanup() { qputenv("PATH", oldPath_); }

    void asksOnlyOnceTheWindowIsShown_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("available");
        QTest::newRow("a mail program") << "thunderbird.desktop" << true;
        QTest::newRow("none set") << "" << false;
    }
    void asksOnlyOnceTheWindowIsShown() {
        QFETCH(QString, answer);
        QFETCH(bool, available);
        FakeXdgMime(answer.toStdString());
        QWidget window;
        gui::MailClientProbe probe;
        std::optional<bool> told;
        probe.StartOnceShown(window, 0, [&told](bool a) { told = a; });
        // A query due at once would have been started by now: none is under way.
        QCoreApplication::processEvents();
        QVERIFY(probe.findChild<QProcess*>() == nullptr);
        QVERIFY(!told);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 10000);
        QCOMPARE(*told, available);
        QVERIFY(Queried());
    }

    void aWindowAlreadyShownIsAskedAtOnce() {
        FakeXdgMime("thunderbird.desktop");
        QWidget window;
        window.show();
        gui::MailClientProbe probe;
        std::optional<bool> told;
        probe.StartOnceShown(window, 0, [&told](bool a) { told = a; });
        QTRY_VERIFY_WITH_TIMEOUT(told.has_value(), 10000);
        QVERIFY(*told);
    }
};

}  // namespace
}  // namespace zentrova::testing

QTEST_MAIN(zentrova::testing::MailClientProbeTest)
#include "MailClientProbeTest.moc"
