// The start-mode question while the user works in a modal dialog: it is not stacked on the
// dialog, it is asked once the dialog has closed, and neither answer is lost.
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QTest>

#include "GuiFixture.h"
#include "app/Commands.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

// Counts the message boxes that appear, and the most that were open at once. A box that nobody
// answers is closed after a while, so a fault fails the test instead of hanging it.
class BoxCounter final : public QObject {
public:
    BoxCounter() { qApp->installEventFilter(this); }
    ~BoxCounter() override { qApp->removeEventFilter(this); }
    int shown = 0;
    int mostOpen = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) {
            auto* box = static_cast<QMessageBox*>(watched);
            QTimer::singleShot(2000, box, [box] { box->reject(); });
            ++shown;
            int open = 0;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                open += qobject_cast<QMessageBox*>(w) && w->isVisible();
            }
            mostOpen = std::max(mostOpen, open);
        }
        return false;
    }
};

void Answer(const QString& button, QString* question = nullptr) {
    WhenShown<QMessageBox>([button, question](QMessageBox* box) {
        if (question) *question = box->text();
        ClickButton(box, button);
    });
}

}  // namespace

class TimerQuestionTest : public QObject {
    Q_OBJECT

private slots:
    void startQuestionWaitsForTheDialog_data();
    void startQuestionWaitsForTheDialog();
    void startQuestionAfterTheUsersOwnAnswer_data();
    void startQuestionAfterTheUsersOwnAnswer();
};

void TimerQuestionTest::startQuestionWaitsForTheDialog_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("running");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("cancel") << "キャンセル" << false;
}

void TimerQuestionTest::startQuestionWaitsForTheDialog() {
    QFETCH(QString, answer);
    QFETCH(bool, running);
    GuiFixture f(/*realMessageBoxes=*/true);
    f.profile.SetInt(kSectionBase, "AutoStart", 0);
    f.Open();
    QVERIFY(f.loop.IsRunning(TimerId::Start));
    BoxCounter boxes;

    // The user is in a dialog when the start-mode timer fires, twice.
    QDialog dialog(f.frame.get());
    bool fired = false;
    QTimer::singleShot(0, &dialog, [&] {
        fired = f.loop.Fire(TimerId::Start) && f.loop.Fire(TimerId::Start);
        dialog.done(7);
    });
    QCOMPARE(dialog.exec(), 7);
    QVERIFY(fired);
    QCOMPARE(boxes.shown, 0);
    QVERIFY(f.loop.IsRunning(TimerId::Start));

    // Its next expiry after the dialog asks, once.
    QString question;
    Answer(answer, &question);
    QVERIFY(f.loop.Fire(TimerId::Start));
    QCOMPARE(question, QStringLiteral("スケジュール通知を開始しますか？"));
    QCOMPARE(boxes.shown, 1);
    QCOMPARE(boxes.mostOpen, 1);
    QCOMPARE(f.doc->notifyRunning == 1, running);
    QVERIFY(!f.loop.IsRunning(TimerId::Start));
}

void TimerQuestionTest::startQuestionAfterTheUsersOwnAnswer_data() {
    QTest::addColumn<QString>("userAnswer");
    QTest::addColumn<bool>("timerAsksLater");
    QTest::newRow("user started") << "OK" << false;
    QTest::newRow("user cancelled") << "キャンセル" << true;
}

void TimerQuestionTest::startQuestionAfterTheUsersOwnAnswer() {
    QFETCH(QString, userAnswer);
    QFETCH(bool, timerAsksLater);
    GuiFixture f(/*realMessageBoxes=*/true);
    f.profile.SetInt(kSectionBase, "AutoStart", 0);
    f.Open();
    f.chooserAnswers = {f.WriteSchedule("in.csv", {Row("2008/04/03", "10:00", "meeting")})};
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    BoxCounter boxes;

    // The user's own start question is open when the timer fires.
    WhenShown<QMessageBox>([&](QMessageBox* box) {
        f.loop.Fire(TimerId::Start);
        ClickButton(box, userAnswer);
    });
    f.frame->Action(CommandId::StartStop)->trigger();
    QCOMPARE(boxes.shown, 1);
    QCOMPARE(f.doc->notifyRunning == 1, !timerAsksLater);

    // A start by the user ends the start-mode timer; after a cancel it is still due and asks.
    QCOMPARE(f.loop.IsRunning(TimerId::Start), timerAsksLater);
    if (timerAsksLater) {
        Answer(QStringLiteral("OK"));
        QVERIFY(f.loop.Fire(TimerId::Start));
        QCOMPARE(boxes.shown, 2);
        QCOMPARE(f.doc->notifyRunning, 1);
    }
    QCOMPARE(boxes.mostOpen, 1);
    QCOMPARE(f.LogMessages().filter(QStringLiteral("スケジュール通知を開始しました")).size(), 1);
}

QTEST_MAIN(TimerQuestionTest)
#include "TimerQuestionTest.moc"
