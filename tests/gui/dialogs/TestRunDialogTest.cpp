/*
 * Exercises the dialog that simulates notification over a chosen date range and writes what each
 * simulated hour would send into a plain-text output. The OpenTestRun fixture loads a one-entry
 * table, records message boxes instead of showing them, and sets a step interval of a day, so
 * tests advance the run by calling Step themselves. Only timerDrivesTheRun lets the timer drive.
 * Tests cover the end and forced-end lines, scrolling to the newest line, the range checks, and
 * how STOP and Cancel end a run.
 */
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "DialogTestSupport.h"
#include "gui/dialogs/TestRunDialog.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

const QString kEndLine = QStringLiteral(" <<< 予定通知テストを終了します。>>>");
const QString kForcedEndLine = QStringLiteral(" <<< 予定通知テストを強制終了します。>>>");
// 24 × 3600 × 1000 = 86,400,000 ms, one day, which fits well inside int.
constexpr int kNeverMs = 24 * 3600 * 1000;  // the test steps by hand

// A dialog over one entry, 2008/04/10 10:00-11:00, the clock on 2008/04/09 08:00.
struct OpenTestRun {
    // dialog is built in the initializer list from h.view. This works only because h is declared
    // before dialog and is therefore constructed first.
    OpenTestRun() : dialog(*h.view) {
        h.LoadTable({DialogHarness::Row("2008/04/10", "10:00", "11:00", "Meeting")});
        dialog.SetMessages(boxes.Install());
        dialog.SetStepInterval(kNeverMs);
    }
    void SetRange(QDate first, QDate last) {
        Control<QDateEdit>(&dialog, "dateFirstDay")->setDate(first);
        Control<QDateEdit>(&dialog, "dateLastDay")->setDate(last);
    }
    QStringList Lines() {
        QString text = Control<QPlainTextEdit>(&dialog, "plainOutput")->toPlainText();
        // Drops one trailing newline so that lines.last() is the last written line rather than an
        // empty string.
        if (text.endsWith(u'\n')) text.chop(1);
        return text.split(u'\n');
    }

    DialogHarness h;
    RecordedMessages boxes;
    TestRunDialog dialog;
};

}  // namespace

class TestRunDialogTest : public QObject {
    Q_OBJECT
private slots:
    void datePickersShowToday();
    void oneDayRunEndsWithTheEndLine();
    void timerDrivesTheRun();
    void stopAppendsTheForcedEndLine();
    void rangeChecks_data();
    void rangeChecks();
    void cancelEndsTheRun();
};

void TestRunDialogTest::datePickersShowToday() {
    OpenTestRun t;
    for (const char* name : {"dateFirstDay", "dateLastDay"}) {
        auto* picker = Control<QDateEdit>(&t.dialog, name);
        // The fixture's clock stands on 2008/04/09.
        QCOMPARE(picker->date(), QDate(2008, 4, 9));
        QVERIFY(picker->calendarPopup());
    }
}

// One simulated hour per step: a day takes 24 steps and ends with the end line right after
// 23:59; the output is kept scrolled to its newest line.
void TestRunDialogTest::oneDayRunEndsWithTheEndLine() {
    OpenTestRun t;
    t.SetRange(QDate(2008, 4, 10), QDate(2008, 4, 10));
    QSignalSpy finished(&t.dialog, &TestRunDialog::RunFinished);
    // A 60-pixel output holds fewer lines than a day writes, so the scroll bar gets a nonzero
    // maximum and the check that it sits at the bottom has meaning.
    Control<QPlainTextEdit>(&t.dialog, "plainOutput")
        ->setFixedHeight(60);  // fewer lines than the day has
    t.dialog.show();

    Control<QPushButton>(&t.dialog, "buttonOk")->click();
    QVERIFY(t.dialog.Running());
    // After 23 of the day's 24 steps the run is still going. The 24th step writes the end line and
    // emits RunFinished exactly once.
    for (int step = 0; step < 23; ++step) t.dialog.Step();
    QVERIFY(t.dialog.Running());
    t.dialog.Step();

    QVERIFY(!t.dialog.Running());
    QCOMPARE(finished.count(), 1);
    const QStringList lines = t.Lines();
    QCOMPARE(lines.first(), QStringLiteral(" <<< 2008年04月10日に通知する予定を検索します。>>>"));
    QVERIFY(lines.contains(QStringLiteral("0000 2008/04/10 09:00 日次処理の実行")));
    QVERIFY(lines.contains(
        QStringLiteral("0001 2008/04/10 10:00 [予定日時＿] 2008/04/10 10:00-11:00 Meeting")));
    QCOMPARE(lines.last(), kEndLine);
    QScrollBar* bar = Control<QPlainTextEdit>(&t.dialog, "plainOutput")->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), bar->maximum());
}

void TestRunDialogTest::timerDrivesTheRun() {
    OpenTestRun t;
    t.SetRange(QDate(2008, 4, 10), QDate(2008, 4, 11));
    // An interval of 0 lets the timer fire on every event-loop pass, so the two-day run can finish
    // within the 20-second wait.
    t.dialog.SetStepInterval(0);
    QSignalSpy finished(&t.dialog, &TestRunDialog::RunFinished);

    t.dialog.StartRun();

    QVERIFY(finished.wait(20000));
    QCOMPARE(t.Lines().last(), kEndLine);
    QVERIFY(
        t.Lines().contains(QStringLiteral(" <<< 2008年04月11日に通知する予定を検索します。>>>")));
}

// STOP ends the run where it is and says so; the output stays. It also answers without a run.
void TestRunDialogTest::stopAppendsTheForcedEndLine() {
    OpenTestRun t;
    t.SetRange(QDate(2008, 4, 10), QDate(2008, 4, 10));
    // With no run under way, STOP still writes the forced-end line, which becomes the whole
    // output.
    Control<QPushButton>(&t.dialog, "buttonStop")->click();
    QCOMPARE(t.Lines(), QStringList{kForcedEndLine});

    t.dialog.StartRun();
    // Eleven hourly steps get past the entry's 10:00 start, so the stopped output already holds
    // its notification line.
    for (int step = 0; step < 11; ++step) t.dialog.Step();
    Control<QPushButton>(&t.dialog, "buttonStop")->click();
    const QStringList stopped = t.Lines();
    // This step after STOP must add nothing, which the final comparison with the saved lines
    // confirms.
    t.dialog.Step();

    QVERIFY(!t.dialog.Running());
    QCOMPARE(stopped.last(), kForcedEndLine);
    QVERIFY(stopped.contains(
        QStringLiteral("0001 2008/04/10 10:00 [予定日時＿] 2008/04/10 10:00-11:00 Meeting")));
    QCOMPARE(t.Lines(), stopped);
}

void TestRunDialogTest::rangeChecks_data() {
    QTest::addColumn<QDate>("last");
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("starts");
    const QString longQuestion = QStringLiteral("指定の日数は処理が長くなります。続行しますか？");
    // The first day is 2008/04/10. 05/11 is 31 days later and starts without a question; 05/12 is
    // 32 days later and asks; 04/09 lies before it and is refused with a message.
    QTest::newRow("last before first")
        << QDate(2008, 4, 9) << QList<bool>{} << "終了日付が開始日付より前の日になっています。"
        << "" << false;
    QTest::newRow("31 days apart") << QDate(2008, 5, 11) << QList<bool>{} << ""
                                   << "" << true;
    QTest::newRow("32 days apart, cancelled")
        << QDate(2008, 5, 12) << QList<bool>{false} << "" << longQuestion << false;
    QTest::newRow("40 days apart, confirmed")
        << QDate(2008, 5, 20) << QList<bool>{true} << "" << longQuestion << true;
}

// A refused range changes nothing: a run under way goes on with its output.
void TestRunDialogTest::rangeChecks() {
    QFETCH(QDate, last);
    QFETCH(QList<bool>, answers);
    QFETCH(QString, message);
    QFETCH(QString, question);
    QFETCH(bool, starts);
    OpenTestRun t;
    // A one-day run is started and stepped once so that a refused range can be shown to leave it
    // running with its output untouched.
    t.SetRange(QDate(2008, 4, 1), QDate(2008, 4, 1));
    t.dialog.StartRun();
    t.dialog.Step();
    const QStringList earlier = t.Lines();
    // Each queued answer replies to one question box in order. An empty list means no question is
    // expected.
    for (bool a : answers) t.boxes.answers.push_back(a);
    t.SetRange(QDate(2008, 4, 10), last);

    t.dialog.StartRun();

    QCOMPARE(t.boxes.messages,
             message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{message});
    QCOMPARE(t.boxes.questions,
             question.isEmpty() ? std::vector<QString>{} : std::vector<QString>{question});
    QCOMPARE(t.boxes.unexpected, 0);
    // Running holds in every row: either the earlier run goes on, or the new one has replaced it.
    QVERIFY(t.dialog.Running());
    if (starts) {
        // A new run clears the output and, before any step, holds only its start line.
        QCOMPARE(t.Lines(),
                 QStringList{QStringLiteral(" <<< 2008年04月10日に通知する予定を検索します。>>>")});
    } else {
        QCOMPARE(t.Lines(), earlier);
    }
}

void TestRunDialogTest::cancelEndsTheRun() {
    OpenTestRun t;
    t.dialog.show();
    t.dialog.StartRun();

    Control<QPushButton>(&t.dialog, "buttonCancel")->click();

    QVERIFY(!t.dialog.isVisible());
    QVERIFY(!t.dialog.Running());
    t.dialog.Step();
    // The single line is the one StartRun wrote; the Step after Cancel added none.
    QCOMPARE(t.Lines().size(), 1);
}

ZENTROVA_DIALOG_TEST_MAIN(TestRunDialogTest)
#include "TestRunDialogTest.moc"
