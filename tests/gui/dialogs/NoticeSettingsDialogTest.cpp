/*
 * Tests NoticeSettingsDialog both directly and through RunNoticeSettings. When run through
 * RunNoticeSettings, a WhenModal callback works the dialog while its modal loop runs, and the
 * checks afterwards read the document, the profile and the log. The tests cover how stored minutes
 * and weekdays are shown and stored back, which check box enables which controls, the messages for
 * bad numbers and the order they are found in, and acceptance of negative counts and full-width
 * input. Each test builds its own DialogHarness, so no profile or log carries over between them.
 */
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

// Enabled only while checkSendNextWeekSchedule is ticked, as enablingRules shows; the day digest
// controls follow checkSendNowDaySchedule instead.
const char* const kWeekDigestControls[] = {
    "radioSunday", "radioMonday",   "radioTuesday",          "radioWednesday",      "radioThursday",
    "radioFriday", "radioSaturday", "labelAddMailToAddress", "editAddMailToAddress"};
const char* const kDayDigestControls[] = {"labelDaySendMailToAddress", "editDaySendMailToAddress"};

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

// Traces: 540 minutes is 9:00, shown as "9" and "0". A lead of 120 minutes shows "2" hours and
// stores back 120. A lead of 90 shows "1" and stores 60, so the part beyond a whole hour is lost
// on confirm. Weekday 9 and weekday -1 both select Saturday and store 6.
void NoticeSettingsDialogTest::opensConvertedAndStoresBack_data() {
    QTest::addColumn<int>("dayTime");
    QTest::addColumn<int>("minutesBefore");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QString>("hourShown");
    QTest::addColumn<QString>("minuteShown");
    QTest::addColumn<QString>("hoursShown");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("storedMinutesBefore");
    QTest::addColumn<int>("storedWeekday");
    QTest::newRow("defaults") << 540 << 120 << 5 << "9"
                              << "0"
                              << "2"
                              << "radioFriday" << 120 << 5;
    QTest::newRow("90 minutes are one hour") << 1439 << 90 << 0 << "23"
                                             << "59"
                                             << "1"
                                             << "radioSunday" << 60 << 0;
    QTest::newRow("weekday 9 is Saturday") << 0 << 59 << 9 << "0"
                                           << "0"
                                           << "0"
                                           << "radioSaturday" << 0 << 6;
    QTest::newRow("negative weekday") << 615 << 60 << -1 << "10"
                                      << "15"
                                      << "1"
                                      << "radioSaturday" << 60 << 6;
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
    QFETCH(QString, radio);
    QFETCH(int, storedMinutesBefore);
    QFETCH(int, storedWeekday);
    DialogHarness h;
    h.doc->notice.DayScheduleTime = dayTime;
    h.doc->notice.SendSetTimeCount = minutesBefore;
    h.doc->notice.WeekScheduleSendDay = weekday;
    // With only this method switch on, NoticeMethods is expected to hold SettingsSetTime alone.
    h.doc->notice.SendSetTime = 1;
    QStringList shown;
    bool radioSet = false;
    // The fields are read before OK is pressed, because the click closes the dialog.
    WhenModal([&](QDialog* dialog) {
        for (const char* name :
             {"editDayScheduleHour", "editDayScheduleMinute", "editSendSetTimeCount"})
            shown << Control<QLineEdit>(dialog, name)->text();
        radioSet = Control<QRadioButton>(dialog, radio)->isChecked();
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunNoticeSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(shown, (QStringList{hourShown, minuteShown, hoursShown}));
    QVERIFY(radioSet);
    QCOMPARE(h.doc->notice.DayScheduleTime, dayTime);
    QCOMPARE(h.doc->notice.SendSetTimeCount, storedMinutesBefore);
    QCOMPARE(h.doc->notice.WeekScheduleSendDay, storedWeekday);
    QCOMPARE(h.profile.GetInt(kSectionNotice, "SendSetTimeCount", -1), storedMinutesBefore);
    QCOMPARE(h.doc->notice.NoticeMethods, uint16_t{SettingsSetTime});
    // Confirming writes the base and mail sections as well as the notice section.
    QVERIFY(h.profile.HasSection(kSectionBase));
    QVERIFY(h.profile.HasSection(kSectionMail));
    QCOMPARE(h.LastLogMessage(), QStringLiteral("予定通知方法設定完了"));
}

// The harness starts with the week digest on and the day digest off. Clicking both boxes swaps
// which group is enabled.
void NoticeSettingsDialogTest::enablingRules() {
    DialogHarness h;
    h.doc->notice.SendNextWeekSchedule = 1;
    h.doc->notice.SendNowDaySchedule = 0;
    NoticeSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->notice);
    auto enabled = [&](const QString& name) {
        return Control<QWidget>(&dialog, name)->isEnabled();
    };

    for (const char* name : kWeekDigestControls) QVERIFY(enabled(name));
    for (const char* name : kDayDigestControls) QVERIFY(!enabled(name));
    Control<QCheckBox>(&dialog, "checkSendNextWeekSchedule")->click();
    Control<QCheckBox>(&dialog, "checkSendNowDaySchedule")->click();
    for (const char* name : kWeekDigestControls) QVERIFY(!enabled(name));
    for (const char* name : kDayDigestControls) QVERIFY(enabled(name));
    // The method switches never disable their counts.
    Control<QCheckBox>(&dialog, "checkSendSetDay")->setChecked(false);
    Control<QCheckBox>(&dialog, "checkSendSetTime")->setChecked(false);
    QVERIFY(enabled("editSendSetDayCount"));
    QVERIFY(enabled("editSendSetTimeCount"));
}

// Unticking the week digest disables its weekday and address controls, yet accept still returns
// their values unchanged.
void NoticeSettingsDialogTest::disabledValuesAreStoredUnchanged() {
    DialogHarness h;
    h.doc->notice.SendNextWeekSchedule = 1;
    h.doc->notice.WeekScheduleSendDay = 2;
    h.doc->notice.AddMailToAddress = "team@example.jp";
    NoticeSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->notice);

    Control<QCheckBox>(&dialog, "checkSendNextWeekSchedule")->click();
    dialog.accept();

    QCOMPARE(dialog.result(), kDialogConfirmed);
    QCOMPARE(dialog.Values().SendNextWeekSchedule, 0);
    QCOMPARE(dialog.Values().WeekScheduleSendDay, 2);
    QCOMPARE(dialog.Values().AddMailToAddress, std::string("team@example.jp"));
}

// The hour count is held in minutes as an int, so its range is ±35791394 hours: 35791394 × 60 =
// 2147483640 fits, while one more hour would exceed INT_MAX. This is why 40000000 is refused.
void NoticeSettingsDialogTest::numberFields_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString integer = QStringLiteral("整数を入力してください。");
    QTest::newRow("hour empty") << "editDayScheduleHour"
                                << "" << integer;
    QTest::newRow("hour 24") << "editDayScheduleHour"
                             << "24"
                             << "0 から 23 までの整数を入力してください。";
    QTest::newRow("hour -1") << "editDayScheduleHour"
                             << "-1"
                             << "0 から 23 までの整数を入力してください。";
    QTest::newRow("day count empty") << "editSendSetDayCount"
                                     << "" << integer;
    QTest::newRow("day count letters") << "editSendSetDayCount"
                                       << "abc" << integer;
    QTest::newRow("hour count empty") << "editSendSetTimeCount"
                                      << "" << integer;
    QTest::newRow("hour count too large for minutes")
        << "editSendSetTimeCount"
        << "40000000"
        << "-35791394 から 35791394 までの整数を入力してください。";
    QTest::newRow("minute 60") << "editDayScheduleMinute"
                               << "60"
                               << "0 から 59 までの整数を入力してください。";
    QTest::newRow("minute blank") << "editDayScheduleMinute"
                                  << " " << integer;
    // Full-width digits and blanks are read as their half-width forms, so they reach the range.
    QTest::newRow("hour full-width 24") << "editDayScheduleHour" << QStringLiteral("\uff12\uff14")
                                        << "0 から 23 までの整数を入力してください。";
    // A full-width blank reads as empty, so it gets the plain integer message rather than a range
    // message.
    QTest::newRow("minute full-width blank")
        << "editDayScheduleMinute" << QStringLiteral("\u3000") << integer;
}

// A failing number shows its message, keeps the dialog open and stores and logs nothing.
void NoticeSettingsDialogTest::numberFields() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    DialogHarness h;
    RecordedMessages boxes;
    WhenModal([&](QDialog* dialog) {
        // Installed inside the callback, because RunNoticeSettings creates the dialog itself.
        static_cast<NoticeSettingsDialog*>(dialog)->SetMessages(boxes.Install());
        // A changed subject shows that a failed OK stores nothing at all; the document must keep
        // its default "[予定]" afterwards.
        Control<QLineEdit>(dialog, "editSubjectHed")->setText(QStringLiteral("[changed]"));
        Control<QLineEdit>(dialog, field)->setText(typed);
        Control<QPushButton>(dialog, "buttonOk")->click();
        // Visibility is captured before Cancel, and the check comes only after it. A failing
        // QVERIFY returns from the callback, which would otherwise leave the modal dialog open.
        const bool stillOpen = dialog->isVisible();
        Control<QPushButton>(dialog, "buttonCancel")->click();
        QVERIFY(stillOpen);
    });

    // The dialog was closed with Cancel, so the run must not report it as confirmed.
    QVERIFY(RunNoticeSettings(nullptr, *h.view) != kDialogConfirmed);

    QCOMPARE(boxes.messages, std::vector<QString>{message});
    QCOMPARE(h.doc->notice.SubjectHed, Sj("[予定]"));
    QVERIFY(!h.profile.HasSection(kSectionNotice));
    QVERIFY(h.LogText().empty());
}

// The fields are taken in the dialog's order: the hour before the counts, the counts before
// the minute; only the first failure is shown.
void NoticeSettingsDialogTest::firstFailingFieldInDialogOrder() {
    // The first accept has two bad fields, minute 99 and an empty hour count; only the hour
    // count's message appears. The second accept fixes the count and sets hour 30, and the hour's
    // range message is added as the second message.
    DialogHarness h;
    NoticeSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->notice);
    Control<QLineEdit>(&dialog, "editDayScheduleMinute")->setText(QStringLiteral("99"));
    Control<QLineEdit>(&dialog, "editSendSetTimeCount")->setText(QString());

    dialog.accept();
    QCOMPARE(boxes.messages, std::vector<QString>{QStringLiteral("整数を入力してください。")});

    Control<QLineEdit>(&dialog, "editSendSetTimeCount")->setText(QStringLiteral("3"));
    Control<QLineEdit>(&dialog, "editDayScheduleHour")->setText(QStringLiteral("30"));
    dialog.accept();
    QCOMPARE(boxes.messages.back(), QStringLiteral("0 から 23 までの整数を入力してください。"));
    QCOMPARE(boxes.messages.size(), std::size_t{2});
}

// The first case stores -2 hours as -120 minutes. The full-width case reads as -3 days, 2 hours
// (120 minutes) and 17:45, so the day time is 17 × 60 + 45 = 1065.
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
    // A fresh harness and dialog per case, so the first case's confirmed values cannot leak into
    // the second.
    for (const Case& c : cases) {
        DialogHarness h;
        NoticeSettingsDialog dialog(*h.view);
        dialog.SetValues(h.doc->notice);
        Control<QLineEdit>(&dialog, "editSendSetDayCount")->setText(c.days);
        Control<QLineEdit>(&dialog, "editSendSetTimeCount")->setText(c.hours);
        Control<QLineEdit>(&dialog, "editDayScheduleHour")->setText(c.hour);
        Control<QLineEdit>(&dialog, "editDayScheduleMinute")->setText(c.minute);

        dialog.accept();

        QCOMPARE(dialog.result(), kDialogConfirmed);
        QCOMPARE(dialog.Values().SendSetDayCount, c.dayCount);
        QCOMPARE(dialog.Values().SendSetTimeCount, c.minutesBefore);
        QCOMPARE(dialog.Values().DayScheduleTime, c.dayTime);
    }
}

// Runs the tests with private XDG folders and the offscreen platform, unless QT_QPA_PLATFORM names
// another.
ZENTROVA_DIALOG_TEST_MAIN(NoticeSettingsDialogTest)
#include "NoticeSettingsDialogTest.moc"
