// The first-run checklist above the log pane: its lines follow the settings and the engine, each
// runs its command from a click or the keyboard, and the first complete set-up offers the start at
// login once.
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "GuiFixture.h"
#include "app/AutostartEntry.h"
#include "app/SetupChecklist.h"
#include "gui/SetupChecklist.h"
#include "gui/dialogs/BaseSettingsDialog.h"
#include "gui/dialogs/NoticeSettingsDialog.h"

using namespace zentrova;
using namespace zentrova::gui;
using zentrova::testing::GuiFixture;
using zentrova::testing::WhenShown;

namespace {

const QString kStartQuestion = QStringLiteral("スケジュール通知を開始しますか？");
const QString kLoginQuestion = QStringLiteral("ログイン時に Zentrova を自動的に起動しますか？");

QString LineText(GuiFixture& f, SetupStep step) { return f.frame->Checklist()->Line(step)->text(); }
bool LineDone(GuiFixture& f, SetupStep step) {
    return LineText(f, step).startsWith(QStringLiteral("［済］"));
}
QString AutostartEntry() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/zentrova.desktop");
}
// Everything but the start is set up.
void SetUpAllButTheStart(GuiFixture& f) {
    f.profile.SetText(kSectionNotice, "ToAddress", "team@example.com");
    f.profile.SetText(kSectionBase, "ScheduleFile",
                      f.WriteSchedule(QStringLiteral("plan.csv"), {}).toStdString());
}
QStringList Questions(const GuiFixture& f) {
    QStringList out;
    for (const auto& m : f.messages)
        if (m.question) out << m.text;
    return out;
}

}  // namespace

class SetupChecklistTest : public QObject {
    Q_OBJECT
private slots:
    void linesShowTheSettings();
    void linesReadFromTheLeftInsideTheirSize();
    void eachLineOpensItsDialogByClickOrKey();
    void completingSetUpHidesTheListAndOffersTheLoginStartOnce();
    void aDeclinedOfferIsNotRepeatedAndWritesNothing();
};

// The fixture has a sender and a local transport, nothing else.
void SetupChecklistTest::linesShowTheSettings() {
    GuiFixture f;
    f.Open();
    QVERIFY(f.frame->Checklist()->isVisible());
    QVERIFY(LineDone(f, SetupStep::Mail));
    QVERIFY(!LineDone(f, SetupStep::Recipient));
    QVERIFY(!LineDone(f, SetupStep::ScheduleFile));
    QVERIFY(!LineDone(f, SetupStep::Start));
    QVERIFY(LineText(f, SetupStep::Recipient).contains(QStringLiteral("通知先")));
    // Every line is reachable by Tab.
    for (SetupStep step : kSetupSteps)
        QCOMPARE(f.frame->Checklist()->Line(step)->focusPolicy(), Qt::StrongFocus);
}

// The columns of image that hold something other than the background at its top-left corner:
// {first, last}, or {-1, -1} when it is blank.
std::pair<int, int> InkColumns(const QImage& image) {
    const QRgb background = image.pixel(0, 0);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) != background) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

// A line wider than its text still starts its text at the left edge, and the size it asks for
// holds the whole text: on a first start they are buttons painted without a style sheet.
void SetupChecklistTest::linesReadFromTheLeftInsideTheirSize() {
    SetupChecklist list;
    list.ShowState(SetupState{});
    for (SetupStep step : kSetupSteps) {
        QPushButton* line = list.Line(step);
        const QSize hint = line->sizeHint();
        QVERIFY(hint.width() > line->fontMetrics().horizontalAdvance(line->text()));
        QVERIFY(hint.height() > line->fontMetrics().height());
        line->resize(hint.width() * 2, hint.height());
        const auto [first, last] = InkColumns(line->grab().toImage());
        // Centred, the text would begin half a hint in.
        QVERIFY2(first >= 0 && first < hint.width() / 4, qPrintable(QString::number(first)));
        QVERIFY2(last < hint.width(),
                 qPrintable(QStringLiteral("%1 of %2").arg(last).arg(hint.width())));
    }
}

void SetupChecklistTest::eachLineOpensItsDialogByClickOrKey() {
    GuiFixture f;
    const QString plan = f.WriteSchedule(QStringLiteral("plan.csv"), {});
    f.Open();
    // The recipient's line by a click: the notice settings, and the line is done once they are
    // confirmed with an address.
    WhenShown<NoticeSettingsDialog>([](NoticeSettingsDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("editToAddress"))
            ->setText(QStringLiteral("team@example.com"));
        dialog->findChild<QPushButton*>(QStringLiteral("buttonOk"))->click();
    });
    f.frame->Checklist()->Line(SetupStep::Recipient)->click();
    QVERIFY(LineDone(f, SetupStep::Recipient));
    QCOMPARE(f.doc->notice.ToAddress, std::string("team@example.com"));

    // The schedule file's line from the keyboard: the basic settings.
    QPushButton* scheduleLine = f.frame->Checklist()->Line(SetupStep::ScheduleFile);
    scheduleLine->setFocus();
    WhenShown<BaseSettingsDialog>([plan](BaseSettingsDialog* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("editScheduleFile"))->setText(plan);
        dialog->findChild<QPushButton*>(QStringLiteral("buttonOk"))->click();
    });
    QTest::keyClick(scheduleLine, Qt::Key_Return);
    QVERIFY(LineDone(f, SetupStep::ScheduleFile));

    // The start's line runs the start command, which asks first; cancelled, nothing starts.
    f.frame->Checklist()->Line(SetupStep::Start)->click();
    QCOMPARE(Questions(f), QStringList{kStartQuestion});
    QCOMPARE(f.doc->notifyRunning, 0);
    QVERIFY(f.frame->Checklist()->isVisible());
}

void SetupChecklistTest::completingSetUpHidesTheListAndOffersTheLoginStartOnce() {
    GuiFixture f;
    SetUpAllButTheStart(f);
    f.Open();
    QVERIFY(f.frame->Checklist()->isVisible());

    f.okAnswers = {true, true};  // start, then yes to the login start
    f.frame->Checklist()->Line(SetupStep::Start)->click();
    QCOMPARE(f.doc->notifyRunning, 1);
    QVERIFY(!f.frame->Checklist()->isVisible());
    // Asked once the start has returned.
    QTRY_COMPARE(Questions(f), (QStringList{kStartQuestion, kLoginQuestion}));
    QCOMPARE(f.profile.GetInt(kSectionBase, "StartAtLogin", 0), 1);
    QCOMPARE(f.profile.GetInt(kSectionControl, kControlSetupDone, 0), 1);
    QFile entry(AutostartEntry());
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QVERIFY(IsOwnAutostartEntry(entry.readAll().toStdString()));

    // Stopped and started again: the list stays away and nothing more is asked.
    f.messages.clear();
    f.okAnswers = {true, true};
    f.frame->OnCommand(CommandId::StartStop);
    f.frame->OnCommand(CommandId::StartStop);
    QTest::qWait(20);
    QCOMPARE(Questions(f),
             (QStringList{QStringLiteral("スケジュール通知を停止しますか？"), kStartQuestion}));
    QVERIFY(!f.frame->Checklist()->isVisible());

    // A later start, before notification runs: the set-up is still complete.
    f.Close();
    f.messages.clear();
    f.Open();
    QCOMPARE(f.doc->notifyRunning, 0);
    QVERIFY(!f.frame->Checklist()->isVisible());
    QTest::qWait(20);
    QVERIFY(Questions(f).isEmpty());
    QFile::remove(AutostartEntry());
}

void SetupChecklistTest::aDeclinedOfferIsNotRepeatedAndWritesNothing() {
    GuiFixture f;
    SetUpAllButTheStart(f);
    f.Open();
    f.okAnswers = {true, false};
    f.frame->OnCommand(CommandId::StartStop);
    QTRY_COMPARE(Questions(f), (QStringList{kStartQuestion, kLoginQuestion}));
    QCOMPARE(f.profile.GetInt(kSectionBase, "StartAtLogin", -1), -1);
    QVERIFY(!QFileInfo::exists(AutostartEntry()));

    f.Close();
    f.messages.clear();
    f.okAnswers = {true};
    f.Open();
    f.frame->OnCommand(CommandId::StartStop);
    QTest::qWait(20);
    QCOMPARE(Questions(f), QStringList{kStartQuestion});
}

QTEST_MAIN(SetupChecklistTest)
#include "SetupChecklistTest.moc"
