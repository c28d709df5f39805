#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "DialogTestSupport.h"
#include "gui/dialogs/Dialogs.h"
#include "gui/dialogs/NoticeSettingsDialog.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

namespace {

const int kWeekDigestControls[] = {1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028, 1015};
const int kDayDigestControls[] = {1031, 1032};

}  // namespace

class NoticeSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void opensConvertedAndStoresBack_data();
    void opensConvertedAndStoresBack();
    void enablingRules();
    void disabledValuesAreStoredUnchanged();
    void numberFields_data();
    void numberFields();
    void firstFailingFieldInDialogOrder();
    void negativeCountsPass();
};

void NoticeSettingsDialogTest::opensConvertedAndStoresBack_data() {
    QTest::addColumn<int>("dayTime");
    QTest::addColumn<int>("minutesBefore");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QString>("hourShown");
    QTest::addColumn<QString>("minuteShown");
    QTest::addColumn<QString>("hoursShown");
    QTest::addColumn<int>("radio");
    QTest::addColumn<int>("storedMinutesBefore");
    QTest::addColumn<int>("storedWeekday");
    QTest::newRow("defaults") << 540 << 120 << 5 << "9"
                              << "0"
                              << "2" << 1026 << 120 << 5;
    QTest::newRow("90 minutes are one hour") << 1439 << 90 << 0 << "23"
                                             << "59"
                                             << "1" << 1021 << 60 << 0;
    QTest::newRow("weekday 9 is Saturday") << 0 << 59 << 9 << "0"
                                           << "0"
                                           << "0" << 1027 << 0 << 6;
    QTest::newRow("negative weekday") << 615 << 60 << -1 << "10"
                                      << "15"
                                      << "1" << 1027 << 60 << 6;
}

// The whole command: the dialog shows the daily time as hour and minute, the lead time in whole
// hours and the weekday as one radio button; confirming unchanged stores the converted values,
// writes all three sections and logs its completion.
void NoticeSettingsDialogTest::opensConvertedAndStoresBack() {
    QFETCH(int, dayTime);
    QFETCH(int, minutesBefore);
    QFETCH(int, weekday);
    QFETCH(QString, hourShown);
    QFETCH(QString, minuteShown);
    QFETCH(QString, hoursShown);
    QFETCH(int, radio);
    QFETCH(int, storedMinutesBefore);
    QFETCH(int, storedWeekday);
    DialogHarness h;
    h.doc->notice.DayScheduleTime = dayTime;
    h.doc->notice.SendSetTimeCount = minutesBefore;
    h.doc->notice.WeekScheduleSendDay = weekday;
    h.doc->notice.SendSetTime = 1;
    QStringList shown;
    bool radioSet = false;
    WhenModal([&](QDialog* dialog) {
        for (int id : {1016, 1030, 1020}) shown << Control<QLineEdit>(dialog, id)->text();
        radioSet = Control<QRadioButton>(dialog, radio)->isChecked();
        Control<QPushButton>(dialog, 1)->click();
    });

    QCOMPARE(RunNoticeSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(shown, (QStringList{hourShown, minuteShown, hoursShown}));
    QVERIFY(radioSet);
    QCOMPARE(h.doc->notice.DayScheduleTime, dayTime);
    QCOMPARE(h.doc->notice.SendSetTimeCount, storedMinutesBefore);
    QCOMPARE(h.doc->notice.WeekScheduleSendDay, storedWeekday);
    QCOMPARE(h.profile.GetInt(kSectionNotice, "SendSetTimeCount", -1), storedMinutesBefore);
    QCOMPARE(h.doc->notice.NoticeMethods, uint16_t{SettingsSetTime});
    QVERIFY(h.profile.HasSection(kSectionBase));
    QVERIFY(h.profile.HasSection(kSectionMail));
    QCOMPARE(h.LastLogMessage(), QStringLiteral("予定通知方法設定完了"));
}

void NoticeSettingsDialogTest::enablingRules() {
    DialogHarness h;
    h.doc->notice.SendNextWeekSchedule = 1;
    h.doc->notice.SendNowDaySchedule = 0;
    NoticeSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->notice);
    auto enabled = [&](int id) { return Control<QWidget>(&dialog, id)->isEnabled(); };

    for (int id : kWeekDigestControls) QVERIFY(enabled(id));
    for (int id : kDayDigestControls) QVERIFY(!enabled(id));
    Control<QCheckBox>(&dialog, 1007)->click();
    Control<QCheckBox>(&dialog, 1008)->click();
    for (int id : kWeekDigestControls) QVERIFY(!enabled(id));
    for (int id : kDayDigestControls) QVERIFY(enabled(id));
    // The method switches never disable their counts.
    Control<QCheckBox>(&dialog, 1005)->setChecked(false);
    Control<QCheckBox>(&dialog, 1006)->setChecked(false);
    QVERIFY(enabled(1019));
    QVERIFY(enabled(1020));
}

void NoticeSettingsDialogTest::disabledValuesAreStoredUnchanged() {
    DialogHarness h;
    h.doc->notice.SendNextWeekSchedule = 1;
    h.doc->notice.WeekScheduleSendDay = 2;
    h.doc->notice.AddMailToAddress = "team@example.jp";
    NoticeSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->notice);

    Control<QCheckBox>(&dialog, 1007)->click();
    dialog.accept();

    QCOMPARE(dialog.result(), kDialogConfirmed);
    QCOMPARE(dialog.Values().SendNextWeekSchedule, 0);
    QCOMPARE(dialog.Values().WeekScheduleSendDay, 2);
    QCOMPARE(dialog.Values().AddMailToAddress, std::string("team@example.jp"));
}

void NoticeSettingsDialogTest::numberFields_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString integer = QStringLiteral("Please enter an integer.");
    QTest::newRow("hour empty") << 1016 << "" << integer;
    QTest::newRow("hour 24") << 1016 << "24"
                             << "Please enter an integer between 0 and 23.";
    QTest::newRow("hour -1") << 1016 << "-1"
                             << "Please enter an integer between 0 and 23.";
    QTest::newRow("day count empty") << 1019 << "" << integer;
    QTest::newRow("day count letters") << 1019 << "abc" << integer;
    QTest::newRow("hour count empty") << 1020 << "" << integer;
    QTest::newRow("hour count too large for minutes")
        << 1020 << "40000000"
        << "Please enter an integer between -35791394 and 35791394.";
    QTest::newRow("minute 60") << 1030 << "60"
                               << "Please enter an integer between 0 and 59.";
    QTest::newRow("minute blank") << 1030 << " " << integer;
    // Full-width digits and blanks are read as their half-width forms, so they reach the range.
    QTest::newRow("hour full-width 24")
        << 1016 << QStringLiteral("\uff12\uff14") << "Please enter an integer between 0 and 23.";
    QTest::newRow("minute full-width blank") << 1030 << QStringLiteral("\u3000") << integer;
}

// A failing number shows its message, keeps the dialog open and stores and logs nothing.
void NoticeSettingsDialogTest::numberFields() {
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    DialogHarness h;
    RecordedMessages boxes;
    WhenModal([&](QDialog* dialog) {
        static_cast<NoticeSettingsDialog*>(dialog)->SetMessages(boxes.Install());
        Control<QLineEdit>(dialog, 1029)->setText(QStringLiteral("[changed]"));
        Control<QLineEdit>(dialog, field)->setText(typed);
        Control<QPushButton>(dialog, 1)->click();
        const bool stillOpen = dialog->isVisible();
        Control<QPushButton>(dialog, 2)->click();
        QVERIFY(stillOpen);
    });

    QVERIFY(RunNoticeSettings(nullptr, *h.view) != kDialogConfirmed);

    QCOMPARE(boxes.messages, std::vector<QString>{message});
    QCOMPARE(h.doc->notice.SubjectHed, Sj("[予定]"));
    QVERIFY(!h.profile.HasSection(kSectionNotice));
    QVERIFY(h.LogText().empty());
}

// The fields are taken in the dialog's order: the hour before the counts, the counts before
// the minute; only the first failure is shown.
void NoticeSettingsDialogTest::firstFailingFieldInDialogOrder() {
    DialogHarness h;
    NoticeSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->notice);
    Control<QLineEdit>(&dialog, 1030)->setText(QStringLiteral("99"));
    Control<QLineEdit>(&dialog, 1020)->setText(QString());

    dialog.accept();
    QCOMPARE(boxes.messages, std::vector<QString>{QStringLiteral("Please enter an integer.")});

    Control<QLineEdit>(&dialog, 1020)->setText(QStringLiteral("3"));
    Control<QLineEdit>(&dialog, 1016)->setText(QStringLiteral("30"));
    dialog.accept();
    QCOMPARE(boxes.messages.back(), QStringLiteral("Please enter an integer between 0 and 23."));
    QCOMPARE(boxes.messages.size(), std::size_t{2});
}

void NoticeSettingsDialogTest::negativeCountsPass() {
    struct Case {
        QString days, hours, hour, minute;
        int dayCount, minutesBefore, dayTime;
    } cases[] = {
        {"-3", "-2", "9", "0", -3, -120, 540},
        // Typed with the input method on: full-width digits, signs and blanks.
        {QStringLiteral("\uff0d\uff13"), QStringLiteral("\u3000\uff12"),
         QStringLiteral("\uff11\uff17"), QStringLiteral("\uff14\uff15"), -3, 120, 17 * 60 + 45},
    };
    for (const Case& c : cases) {
        DialogHarness h;
        NoticeSettingsDialog dialog(*h.view);
        dialog.SetValues(h.doc->notice);
        Control<QLineEdit>(&dialog, 1019)->setText(c.days);
        Control<QLineEdit>(&dialog, 1020)->setText(c.hours);
        Control<QLineEdit>(&dialog, 1016)->setText(c.hour);
        Control<QLineEdit>(&dialog, 1030)->setText(c.minute);

        dialog.accept();

        QCOMPARE(dialog.result(), kDialogConfirmed);
        QCOMPARE(dialog.Values().SendSetDayCount, c.dayCount);
        QCOMPARE(dialog.Values().SendSetTimeCount, c.minutesBefore);
        QCOMPARE(dialog.Values().DayScheduleTime, c.dayTime);
    }
}

ZENTROVA_DIALOG_TEST_MAIN(NoticeSettingsDialogTest)
#include "NoticeSettingsDialogTest.moc"
