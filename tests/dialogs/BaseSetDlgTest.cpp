/*
 * Qt Test cases for the basic-settings dialog, each built on a fresh DialogHarness that supplies
 * the document, view, profile and log. Some tests run the whole command with RunBaseSettings,
 * after registering a WhenModal callback that works the dialog's controls and then presses a
 * button. Others construct BaseSetDlg directly, inject stub pickers and recorded message boxes,
 * and call accept() themselves. Controls are found by numeric id through Control<T>, so the ids
 * here must match the dialog's own.
 */
#include <unistd.h>

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "DialogTestSupport.h"
#include "gui/dialogs/BaseSetDlg.h"
#include "gui/dialogs/Dialogs.h"

using namespace zentrova;
using namespace zentrova::testing;

// QtTest runs the private slots in declaration order, and each slot ending in _data supplies the
// rows for the slot of the same name without that suffix.
class BaseSetDlgTest : public QObject {
    Q_OBJECT
private slots:
    void startModeOpensAndStores_data();
    void startModeOpensAndStores();
    void cancelTakesNothingOver();
    void folderPicker_data();
    void folderPicker();
    void filePickerKeepsOtherEdits();
    void retryLimit_data();
    void retryLimit();
    void retryLimitIsSaved();
};

void BaseSetDlgTest::startModeOpensAndStores_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("radio");
    QTest::addColumn<int>("saved");
    // Stored values 0, 1 and 2 open with radio 1004, 1005 and 1006 checked. Any other value, such
    // as 7 or -1, opens on 1006 and is saved back as 2.
    QTest::newRow("ask") << 0 << 1004 << 0;
    QTest::newRow("automatic") << 1 << 1005 << 1;
    QTest::newRow("manual") << 2 << 1006 << 2;
    QTest::newRow("edited by hand to 7") << 7 << 1006 << 2;
    QTest::newRow("negative") << -1 << 1006 << 2;
}

// The whole command: the dialog opens with the document's values, and a confirmation writes
// the basic and notice sections (never the mail section) and logs its completion.
void BaseSetDlgTest::startModeOpensAndStores() {
    QFETCH(int, stored);
    QFETCH(int, radio);
    QFETCH(int, saved);
    DialogHarness h;
    h.doc->base.AutoStart = stored;
    bool checkedOnOpen = false;
    // The callback only reads the radio and presses button 1, so the saved value is whatever the
    // dialog derived from the stored one on opening.
    WhenModal([&](QDialog* dialog) {
        checkedOnOpen = Control<QRadioButton>(dialog, radio)->isChecked();
        Control<QPushButton>(dialog, 1)->click();
    });

    QCOMPARE(RunBaseSettings(nullptr, *h.view), kDialogConfirmed);

    QVERIFY(checkedOnOpen);
    QCOMPARE(h.doc->base.AutoStart, saved);
    QCOMPARE(h.profile.GetInt(kSectionBase, "AutoStart", -99), saved);
    QVERIFY(h.profile.HasSection(kSectionNotice));
    QVERIFY(!h.profile.HasSection(kSectionMail));
    QCOMPARE(h.LastLogMessage(), QStringLiteral("基本設定完了"));
}

void BaseSetDlgTest::cancelTakesNothingOver() {
    DialogHarness h;
    // A copy taken before the run, so the fields can be compared after the edits are discarded.
    const BaseSettings before = h.doc->base;
    WhenModal([&](QDialog* dialog) {
        Control<QCheckBox>(dialog, 1010)->toggle();
        Control<QLineEdit>(dialog, 1011)->setText(QStringLiteral("/tmp/other.csv"));
        Control<QRadioButton>(dialog, 1004)->setChecked(true);
        // Button 2 is pressed after three edits, so each edit must be dropped rather than written
        // back.
        Control<QPushButton>(dialog, 2)->click();
    });

    QVERIFY(RunBaseSettings(nullptr, *h.view) != kDialogConfirmed);

    QCOMPARE(h.doc->base.PastDataCancel, before.PastDataCancel);
    QCOMPARE(h.doc->base.ScheduleFile, before.ScheduleFile);
    QCOMPARE(h.doc->base.AutoStart, before.AutoStart);
    // A cancelled run writes no basic section and logs nothing.
    QVERIFY(!h.profile.HasSection(kSectionBase));
    QVERIFY(h.LogText().empty());
}

void BaseSetDlgTest::folderPicker_data() {
    QTest::addColumn<QString>("relative");  // below a fresh temporary folder
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable folder") << "work" << true << false;
    // These two fail even for root, who may write into any folder.
    QTest::newRow("a file, not a folder") << "plain-file" << false << false;
    QTest::newRow("below a missing folder") << "missing/work" << false << false;
    QTest::newRow("read-only folder") << "locked" << false << true;
}

// A folder is taken only when a file can be created in it; the probe file is removed again
// (also one that was there before), and a refused folder leaves the field as it was.
void BaseSetDlgTest::folderPicker() {
    QFETCH(QString, relative);
    QFETCH(bool, accepted);
    QFETCH(bool, readOnly);
    // Root ignores permission bits, so the locked folder would accept the probe file and this row
    // could not fail.
    if (readOnly && geteuid() == 0) QSKIP("root writes into read-only folders");
    DialogHarness h;
    const TempFolder folder;
    const QDir root(QString::fromStdString(folder.Path()));
    QDir(root.path()).mkpath(QStringLiteral("work"));
    QDir(root.path()).mkpath(QStringLiteral("locked"));
    QFile(root.filePath(QStringLiteral("plain-file"))).open(QIODevice::WriteOnly);
    // A probe file already sits in the writable folder, so the test also checks that one existing
    // beforehand is removed.
    QFile(root.filePath(QStringLiteral("work/Zentrova.$$$"))).open(QIODevice::WriteOnly);
    // Owner read and execute only: the folder can be listed but no file can be created in it.
    QFile::setPermissions(root.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString chosen = root.filePath(relative);

    BaseSetDlg dialog(*h.view);
    RecordedMessages boxes;
    // The single scripted answer for the refusal question box, recorded in boxes.questions.
    boxes.answers = {false};
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->base);
    QString offeredStart;
    // The stub records the start folder it is offered and returns the row's path without showing
    // any UI.
    dialog.SetFolderPicker([&](QWidget*, const QString& start) {
        offeredStart = start;
        return std::optional<QString>(chosen);
    });
    auto* field = Control<QLineEdit>(&dialog, 1015);
    const QString before = field->text();

    Control<QPushButton>(&dialog, 1021)->click();

    // The picker must start from the field's current text, whatever the outcome.
    QCOMPARE(offeredStart, before);
    if (accepted) {
        QCOMPARE(field->text(), chosen);
        QVERIFY(boxes.questions.empty());
        QVERIFY(!QFileInfo::exists(chosen + QStringLiteral("/Zentrova.$$$")));
    } else {
        QCOMPARE(field->text(), before);
        QCOMPARE(boxes.questions,
                 std::vector<QString>{QStringLiteral("作業用フォルダは使用出来ません。")});
    }
    // Gives the owner write access to the locked folder again after the checks.
    QFile::setPermissions(root.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void BaseSetDlgTest::filePickerKeepsOtherEdits() {
    DialogHarness h;
    BaseSetDlg dialog(*h.view);
    dialog.SetValues(h.doc->base);
    const QString chosen = QStringLiteral("/srv/予定/Plomex.CSV");
    // Each call pops the front answer: the first browse is cancelled and the second returns the
    // chosen path.
    std::vector<std::optional<QString>> answers = {std::nullopt, chosen};
    dialog.SetFilePicker([&](QWidget*, const QString&) {
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    auto* field = Control<QLineEdit>(&dialog, 1011);
    auto* autoRead = Control<QCheckBox>(&dialog, 1012);
    const QString before = field->text();
    // Auto-read is changed before browsing, to prove that picking a file does not reset the
    // checkbox.
    autoRead->toggle();
    const bool userChoice = autoRead->isChecked();

    Control<QPushButton>(&dialog, 1020)->click();  // cancelled
    QCOMPARE(field->text(), before);
    Control<QPushButton>(&dialog, 1020)->click();
    QCOMPARE(field->text(), chosen);
    QCOMPARE(autoRead->isChecked(), userChoice);

    // accept() is called without exec(), so the result and Values() reflect the dialog's own
    // validation only.
    dialog.accept();
    QCOMPARE(dialog.result(), kDialogConfirmed);
    QCOMPARE(dialog.Values().ScheduleFile, Sj("/srv/予定/Plomex.CSV"));
    QCOMPARE(dialog.Values().DataAutoRead, userChoice ? 1 : 0);
}

void BaseSetDlgTest::retryLimit_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("saved");  // -1: refused, the dialog stays open
    // Column typed is null when the field is left as shown. An empty but non-null string is set
    // and refused. Leading blanks are skipped and trailing text ignored, so " 48 hours" gives 48.
    // 4294967296 is 2^32, one past the 32-bit unsigned range, so it is refused. A stored -3 is
    // shown as "0".
    QTest::newRow("default kept") << 12 << "12" << QString() << 12;
    QTest::newRow("retries off") << 12 << "12"
                                 << "0" << 0;
    QTest::newRow("a week") << 0 << "0"
                            << "168" << 168;
    QTest::newRow("blanks and a unit around it") << 12 << "12"
                                                 << " 48 hours" << 48;
    QTest::newRow("negative from the profile shows as off") << -3 << "0" << QString() << 0;
    QTest::newRow("empty") << 12 << "12"
                           << "" << -1;
    QTest::newRow("negative typed") << 12 << "12"
                                    << "-1" << -1;
    QTest::newRow("not a number") << 12 << "12"
                                  << "abc" << -1;
    QTest::newRow("past 32 bits") << 12 << "12"
                                  << "4294967296" << -1;
}

// The retry limit is read like the other number fields: a leading unsigned integer, or the
// message, the field focused and the dialog left open with nothing taken over.
void BaseSetDlgTest::retryLimit() {
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(int, saved);
    DialogHarness h;
    h.doc->base.MailRetryHours = stored;
    BaseSetDlg dialog(*h.view);
    RecordedMessages boxes;
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->base);
    // The dialog is shown so that isVisible() and focusWidget() mean something after a refused
    // accept().
    dialog.show();
    auto* field = Control<QLineEdit>(&dialog, 1016);
    QVERIFY(field);
    QCOMPARE(field->text(), shown);
    // isNull() rather than isEmpty() keeps the "empty" row, which must actually type nothing.
    if (!typed.isNull()) field->setText(typed);
    // Focus is moved elsewhere first, so the refused case can prove that validation puts focus
    // back on the retry field.
    Control<QCheckBox>(&dialog, 1013)->setFocus();

    dialog.accept();

    if (saved >= 0) {
        QCOMPARE(dialog.result(), kDialogConfirmed);
        QCOMPARE(dialog.Values().MailRetryHours, saved);
        QVERIFY(boxes.messages.empty());
    } else {
        QVERIFY(dialog.result() != kDialogConfirmed);
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.messages,
                 std::vector<QString>{QStringLiteral("Please enter a positive integer.")});
        QCOMPARE(dialog.focusWidget(), field);
        // A refusal leaves Values() with the value loaded by SetValues.
        QCOMPARE(dialog.Values().MailRetryHours, stored);
        QVERIFY(h.LogText().empty());
    }
}

// Through the whole command: the limit lands in the basic section of the profile.
void BaseSetDlgTest::retryLimitIsSaved() {
    DialogHarness h;
    WhenModal([&](QDialog* dialog) {
        // Zero is a valid value that turns retries off, and it must survive the profile round trip
        // rather than fall back to the -99 default.
        Control<QLineEdit>(dialog, 1016)->setText(QStringLiteral("0"));
        Control<QPushButton>(dialog, 1)->click();
    });

    QCOMPARE(RunBaseSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(h.doc->base.MailRetryHours, 0);
    QCOMPARE(h.profile.GetInt(kSectionBase, "MailRetryHours", -99), 0);
}

ZENTROVA_DIALOG_TEST_MAIN(BaseSetDlgTest)
#include "BaseSetDlgTest.moc"
