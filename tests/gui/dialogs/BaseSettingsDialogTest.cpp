/*
 * Tests the basic settings dialog two ways: through the whole command, where RunBaseSettings opens
 * it modally and a WhenModal callback works its controls by object name, and on a dialog built
 * directly, filled with SetValues and driven by clicks and accept(). Each test builds its own
 * DialogHarness, whose document, profile and log it checks afterwards. Direct tests swap in
 * recorded message boxes and stub folder and file pickers, so no real window or file dialog ever
 * waits on a user. A refused value leaves the dialog open with the guilty control focused and
 * Values() unchanged. A confirmed one reaches the document and the profile.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include "DialogTestSupport.h"
#include "gui/dialogs/BaseSettingsDialog.h"
#include "gui/dialogs/Dialogs.h"
#include "support/OtherUser.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;

// Qt Test runs each private slot as one test; a slot ending in _data fills the rows that its
// namesake reads with QFETCH, once per row.
class BaseSettingsDialogTest : public QObject {
    Q_OBJECT
private slots:
    void startModeOpensAndStores_data();
    void startModeOpensAndStores();
    void cancelTakesNothingOver();
    void pathsCp932CannotHoldRoundTrip();
    void folderPicker_data();
    void folderPicker();
    void folderOthersMayWriteIsRefused_data();
    void folderOthersMayWriteIsRefused();
    void filePickerKeepsOtherEdits();
    void typedWorkFolder_data();
    void typedWorkFolder();
    void numberFields_data();
    void numberFields();
    void switches_data();
    void switches();
    void startAtLoginLeavesAForeignEntry();
    void theLogFollowsTheWorkFolder();
    void retryLimitIsSaved();
};

void BaseSettingsDialogTest::startModeOpensAndStores_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("radio");
    QTest::addColumn<int>("saved");
    QTest::newRow("ask") << 0 << "radioAskStart" << 0;
    QTest::newRow("automatic") << 1 << "radioAutoStart" << 1;
    QTest::newRow("manual") << 2 << "radioManualStart" << 2;
    // Stored values outside 0 to 2 fall to manual: 7 and -1 both open with radioManualStart
    // checked, and confirming writes 2.
    QTest::newRow("edited by hand to 7") << 7 << "radioManualStart" << 2;
    QTest::newRow("negative") << -1 << "radioManualStart" << 2;
}

// The whole command: the dialog opens with the document's values, and a confirmation writes
// the basic and notice sections (never the mail section) and logs its completion.
void BaseSettingsDialogTest::startModeOpensAndStores() {
    QFETCH(int, stored);
    QFETCH(QString, radio);
    QFETCH(int, saved);
    DialogHarness h;
    h.doc->base.AutoStart = stored;
    bool checkedOnOpen = false;
    // The callback runs once the command's dialog is up, which is the only point where a dialog
    // RunBaseSettings waits on can be reached; it reads the radio before pressing OK, so
    // checkedOnOpen records the state the dialog opened with.
    WhenModal([&](QDialog* dialog) {
        checkedOnOpen = Control<QRadioButton>(dialog, radio)->isChecked();
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunBaseSettings(nullptr, *h.view), kDialogConfirmed);

    QVERIFY(checkedOnOpen);
    QCOMPARE(h.doc->base.AutoStart, saved);
    // -99 as the fallback means a missing key can never pass for one of the modes 0 to 2.
    QCOMPARE(h.profile.GetInt(kSectionBase, "AutoStart", -99), saved);
    QVERIFY(h.profile.HasSection(kSectionNotice));
    // The notice section is written alongside the basic one, while an absent mail section shows
    // the command leaves the mail settings alone.
    QVERIFY(!h.profile.HasSection(kSectionMail));
    QCOMPARE(h.LastLogMessage(), QStringLiteral("基本設定完了"));
}

void BaseSettingsDialogTest::cancelTakesNothingOver() {
    DialogHarness h;
    // A copy, so the document's fields can be compared after the cancel.
    const BaseSettings before = h.doc->base;
    WhenModal([&](QDialog* dialog) {
        Control<QCheckBox>(dialog, "checkPastDataCancel")->toggle();
        Control<QLineEdit>(dialog, "editScheduleFile")->setText(QStringLiteral("/tmp/other.csv"));
        Control<QRadioButton>(dialog, "radioAskStart")->setChecked(true);
        // Three kinds of control are changed (check box, text, radio) before the cancel, so none
        // of them may leak through it.
        Control<QPushButton>(dialog, "buttonCancel")->click();
    });

    QVERIFY(RunBaseSettings(nullptr, *h.view) != kDialogConfirmed);

    QCOMPARE(h.doc->base.PastDataCancel, before.PastDataCancel);
    QCOMPARE(h.doc->base.ScheduleFile, before.ScheduleFile);
    QCOMPARE(h.doc->base.AutoStart, before.AutoStart);
    // No basic section and an empty log: a cancel neither writes the profile nor logs completion.
    QVERIFY(!h.profile.HasSection(kSectionBase));
    QVERIFY(h.LogText().empty());
}

// The whole command with a work folder and schedule file whose names CP932 cannot hold: the
// fields show them, and a confirmation stores them unchanged, as the system's bytes.
void BaseSettingsDialogTest::pathsCp932CannotHoldRoundTrip() {
    DialogHarness h;
    // Both the accented letter and the katakana name lie outside CP932, so the paths cannot pass
    // through a CP932 conversion unharmed.
    const std::string work = h.workDir.Path() + "/é/データ";
    const std::string file = work + "/Zoé.CSV";
    h.doc->base.TempDir = work;
    h.doc->base.ScheduleFile = file;
    QString shownFolder, shownFile;
    WhenModal([&](QDialog* dialog) {
        shownFolder = Control<QLineEdit>(dialog, "editTempDir")->text();
        shownFile = Control<QLineEdit>(dialog, "editScheduleFile")->text();
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunBaseSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(shownFolder, QString::fromStdString(work));
    QCOMPARE(shownFile, QString::fromStdString(file));
    QCOMPARE(h.doc->base.TempDir, work);
    QCOMPARE(h.doc->base.ScheduleFile, file);
    // GetPath reads the stored bytes back, and they must equal the original std::string exactly.
    QCOMPARE(h.profile.GetPath(kSectionBase, "TempDir", ""), work);
    QCOMPARE(h.profile.GetPath(kSectionBase, "ScheduleFile", ""), file);
}

void BaseSettingsDialogTest::folderPicker_data() {
    QTest::addColumn<QString>("relative");  // below a fresh temporary folder
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable folder") << "work" << true << false;
    QTest::newRow("name CP932 cannot hold") << "é/データ" << true << false;
    // These two fail even for root, who may write into any folder.
    QTest::newRow("a file, not a folder") << "plain-file" << false << false;
    QTest::newRow("below a missing folder") << "missing/work" << false << false;
    // The only row that depends on permissions; it is skipped when the test runs as root.
    QTest::newRow("read-only folder") << "locked" << false << true;
}

// A folder is taken only when a file can be created in it; the probe file is removed again
// (also one that was there before), and a refused folder leaves the field as it was.
void BaseSettingsDialogTest::folderPicker() {
    QFETCH(QString, relative);
    QFETCH(bool, accepted);
    QFETCH(bool, readOnly);
    // Root ignores the missing write bit, so the locked folder would be taken.
    if (readOnly && geteuid() == 0) QSKIP("root writes into read-only folders");
    DialogHarness h;
    const TempFolder folder;
    const QDir root(QString::fromStdString(folder.Path()));
    // The layout: writable, locked and non-CP932 folders, a plain file standing where a folder is
    // expected, and a leftover probe file inside work.
    QDir(root.path()).mkpath(QStringLiteral("work"));
    QDir(root.path()).mkpath(QStringLiteral("locked"));
    QDir(root.path()).mkpath(QStringLiteral("é/データ"));
    // The temporary QFile creates the empty file and closes it at the end of the statement.
    QFile(root.filePath(QStringLiteral("plain-file"))).open(QIODevice::WriteOnly);
    // A probe file already in work, to show the picker removes one it did not create.
    QFile(root.filePath(QStringLiteral("work/Zentrova.$$$"))).open(QIODevice::WriteOnly);
    // Owner read and search only, so creating the probe file in locked fails.
    QFile::setPermissions(root.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString chosen = root.filePath(relative);

    BaseSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    // The recorded box answers false to the single question a refused folder raises.
    boxes.answers = {false};
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->base);
    QString offeredStart;
    // The stub records the folder it was opened at and returns the row's folder on every call.
    dialog.SetFolderPicker([&](QWidget*, const QString& start) {
        offeredStart = start;
        return std::optional<QString>(chosen);
    });
    auto* field = Control<QLineEdit>(&dialog, "editTempDir");
    const QString before = field->text();

    Control<QPushButton>(&dialog, "buttonPickFolder")->click();

    // The picker starts at whatever the field held before.
    QCOMPARE(offeredStart, before);
    if (accepted) {
        QCOMPARE(field->text(), chosen);
        QVERIFY(boxes.questions.empty());
        QVERIFY(!QFileInfo::exists(chosen + QStringLiteral("/Zentrova.$$$")));
    } else {
        QCOMPARE(field->text(), before);
        // The refusal arrives as a question box with the bare message, and the field keeps its old
        // text.
        QCOMPARE(boxes.questions,
                 std::vector<QString>{QStringLiteral("作業用フォルダは使用出来ません。")});
    }
    // Gives locked its write bit back, undoing the change made before the picker ran.
    QFile::setPermissions(root.filePath(QStringLiteral("locked")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void BaseSettingsDialogTest::folderOthersMayWriteIsRefused_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("anotherUsers");
    QTest::addColumn<QString>("fix");
    // 01777 is world-writable with the sticky bit, 0770 group-writable; the third row is private
    // (0700) but owned by someone else, and its fix text differs.
    QTest::newRow("shared, sticky") << 01777 << false << QStringLiteral("chmod 700");
    QTest::newRow("group-writable") << 0770 << false << QStringLiteral("chmod 700");
    QTest::newRow("another user's") << 0700 << true << QStringLiteral("自分だけのフォルダ");
}

// A folder another user owns or may write is refused, chosen or typed, with the folder's name
// and the fix; the field and the settings keep the folder they had.
void BaseSettingsDialogTest::folderOthersMayWriteIsRefused() {
    QFETCH(int, mode);
    QFETCH(bool, anotherUsers);
    QFETCH(QString, fix);
    DialogHarness h;
    const TempFolder folder;
    const std::string shared = folder / "shared";
    QDir().mkpath(QString::fromStdString(shared));
    // chmod runs after mkpath because the mode mkpath creates is cut by the umask.
    chmod(shared.c_str(), static_cast<mode_t>(mode));
    // Handing the folder to another user can fail, for instance without the rights to do so; the
    // test is then skipped with the reason.
    if (anotherUsers && !GiveToAnotherUser(shared)) QSKIP(WhyNoOtherUser());
    const QString chosen = QString::fromStdString(shared);

    BaseSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    boxes.answers = {true};
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->base);
    dialog.SetFolderPicker(
        [&](QWidget*, const QString&) { return std::optional<QString>(chosen); });
    auto* field = Control<QLineEdit>(&dialog, "editTempDir");
    const QString before = field->text();

    Control<QPushButton>(&dialog, "buttonPickFolder")->click();
    // Chosen through the picker: refused with one question naming the folder and the fix, and no
    // probe file left behind.
    QCOMPARE(field->text(), before);
    QCOMPARE(boxes.questions.size(), std::size_t{1});
    QVERIFY(boxes.questions[0].startsWith(QStringLiteral("作業用フォルダは使用出来ません。\n")));
    QVERIFY2(boxes.questions[0].contains(chosen) && boxes.questions[0].contains(fix),
             qPrintable(boxes.questions[0]));
    QVERIFY(!QFileInfo::exists(chosen + QStringLiteral("/Zentrova.$$$")));

    // Typed by hand into the field, the same folder is refused on accept as well.
    field->setText(chosen);
    dialog.accept();
    QVERIFY(dialog.result() != kDialogConfirmed);
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    // The typed refusal shows the very text the picker's question showed.
    QCOMPARE(boxes.messages[0], boxes.questions[0]);
    QCOMPARE(dialog.Values().TempDir, h.doc->base.TempDir);
}

void BaseSettingsDialogTest::filePickerKeepsOtherEdits() {
    DialogHarness h;
    BaseSettingsDialog dialog(*h.view);
    dialog.SetValues(h.doc->base);
    const QString chosen = QStringLiteral("/srv/予定/Plomex.CSV");
    // A queue of picker answers: the first call is cancelled (nullopt), the second returns the
    // file; each call pops the front.
    std::vector<std::optional<QString>> answers = {std::nullopt, chosen};
    dialog.SetFilePicker([&](QWidget*, const QString&) {
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    auto* field = Control<QLineEdit>(&dialog, "editScheduleFile");
    auto* autoRead = Control<QCheckBox>(&dialog, "checkDataAutoRead");
    const QString before = field->text();
    // The check box is flipped before picking, so the test can see that a chosen file does not
    // reset it.
    autoRead->toggle();
    const bool userChoice = autoRead->isChecked();

    Control<QPushButton>(&dialog, "buttonPickFile")->click();  // cancelled
    QCOMPARE(field->text(), before);
    Control<QPushButton>(&dialog, "buttonPickFile")->click();
    QCOMPARE(field->text(), chosen);
    QCOMPARE(autoRead->isChecked(), userChoice);

    dialog.accept();
    QCOMPARE(dialog.result(), kDialogConfirmed);
    QCOMPARE(dialog.Values().ScheduleFile, std::string("/srv/予定/Plomex.CSV"));
    // The check box is stored as the integer 1 or 0.
    QCOMPARE(dialog.Values().DataAutoRead, userChoice ? 1 : 0);
}

void BaseSettingsDialogTest::typedWorkFolder_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    // An absolute folder is taken even though it does not exist, because typed folders are not
    // probed.
    QTest::newRow("absolute, even if missing") << "/nowhere/zentrova" << true;
    QTest::newRow("empty: the default folder") << "" << true;
    // Relative forms, with or without a leading "./", are refused.
    QTest::newRow("relative") << "work/zentrova" << false;
    QTest::newRow("relative to the current folder") << "./work" << false;
}

// A typed work folder is not probed, but a relative one would be another folder for each
// process: refused with the folder picker's message, the field focused, nothing taken over.
void BaseSettingsDialogTest::typedWorkFolder() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    DialogHarness h;
    const std::string before = h.doc->base.TempDir;
    BaseSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->base);
    dialog.show();
    auto* field = Control<QLineEdit>(&dialog, "editTempDir");
    field->setText(typed);
    // Focus is moved off the field, so a refusal has to put it back there for the later
    // focusWidget check to pass.
    Control<QCheckBox>(&dialog, "checkTempFileDelete")->setFocus();

    dialog.accept();

    if (accepted) {
        QCOMPARE(dialog.result(), kDialogConfirmed);
        QCOMPARE(dialog.Values().TempDir, typed.toStdString());
        QVERIFY(boxes.messages.empty());
    } else {
        // accept() was refused, so the dialog shown earlier is still open.
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.messages,
                 std::vector<QString>{QStringLiteral("作業用フォルダは使用出来ません。")});
        QCOMPARE(dialog.focusWidget(), field);
        QCOMPARE(dialog.Values().TempDir, before);
        QVERIFY(h.LogText().empty());
    }
}

namespace {
// The basic settings' number fields by the names of their controls.
int32_t BaseSettings::*NumberOf(const QString& control) {
    // Only two number fields exist; any other control name maps to LogKeepDays.
    return control == u"editMailRetryHours" ? &BaseSettings::MailRetryHours
                                            : &BaseSettings::LogKeepDays;
}
}  // namespace

void BaseSettingsDialogTest::numberFields_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    // A saved value of -1 marks a refused row, in which message is the text expected in the box.
    QTest::addColumn<int>("saved");  // -1: refused, the dialog stays open
    QTest::addColumn<QString>("message");
    const QString notPositive = QStringLiteral("正の整数を入力してください。");
    const QString tooFewDays = QStringLiteral("1 から 2147483647 までの整数を入力してください。");
    // A null QString() leaves the field untouched, while "" is an empty, non-null string that
    // clears it and is refused as in the "empty" row.
    QTest::newRow("default kept") << "editMailRetryHours" << 12 << "12" << QString() << 12
                                  << QString();
    QTest::newRow("retries off") << "editMailRetryHours" << 12 << "12"
                                 << "0" << 0 << QString();
    QTest::newRow("a week") << "editMailRetryHours" << 0 << "0"
                            << "168" << 168 << QString();
    // A leading blank is skipped and the trailing unit ignored: " 48 hours" reads as 48.
    QTest::newRow("blanks and a unit around it") << "editMailRetryHours" << 12 << "12"
                                                 << " 48 hours" << 48 << QString();
    // Two full-width digits read as 48, the same as the ASCII digits would.
    QTest::newRow("full-width hours")
        << "editMailRetryHours" << 12 << "12" << QStringLiteral("\uff14\uff18") << 48 << QString();
    // A negative retry count in the profile opens as 0, meaning retries are off.
    QTest::newRow("negative from the profile shows as off")
        << "editMailRetryHours" << -3 << "0" << QString() << 0 << QString();
    QTest::newRow("empty") << "editMailRetryHours" << 12 << "12"
                           << "" << -1 << notPositive;
    QTest::newRow("negative typed") << "editMailRetryHours" << 12 << "12"
                                    << "-1" << -1 << notPositive;
    QTest::newRow("not a number") << "editMailRetryHours" << 12 << "12"
                                  << "abc" << -1 << notPositive;
    // 4294967296 is 2^32, one past the largest unsigned 32-bit value, so it is refused.
    QTest::newRow("past 32 bits") << "editMailRetryHours" << 12 << "12"
                                  << "4294967296" << -1 << notPositive;
    QTest::newRow("log days: default kept")
        << "editLogKeepDays" << 30 << "30" << QString() << 30 << QString();
    QTest::newRow("log days: a year") << "editLogKeepDays" << 30 << "30"
                                      << "365" << 365 << QString();
    // An ideographic blank is skipped like an ASCII one before the full-width 60.
    QTest::newRow("log days: full-width with an ideographic blank")
        << "editLogKeepDays" << 30 << "30" << QStringLiteral("\u3000\uff16\uff10") << 60
        << QString();
    // A log keeping 0 days opens as 1, the least it accepts.
    QTest::newRow("log days: none from the profile shows one")
        << "editLogKeepDays" << 0 << "1" << QString() << 1 << QString();
    // Retry hours may be 0, but log days start at 1, so zero gets the range message and not the
    // positive-integer one.
    QTest::newRow("log days: zero typed") << "editLogKeepDays" << 30 << "30"
                                          << "0" << -1 << tooFewDays;
    QTest::newRow("log days: not a number") << "editLogKeepDays" << 30 << "30"
                                            << "x" << -1 << notPositive;
}

// The number fields are read alike: a leading unsigned integer (full-width digits too), or the
// message, the field focused and the dialog left open with nothing taken over.
void BaseSettingsDialogTest::numberFields() {
    QFETCH(QString, control);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(int, saved);
    QFETCH(QString, message);
    DialogHarness h;
    // Writes the stored value through the member pointer for the row's field.
    h.doc->base.*NumberOf(control) = stored;
    BaseSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->base);
    dialog.show();
    auto* field = Control<QLineEdit>(&dialog, control);
    QVERIFY(field);
    QCOMPARE(field->text(), shown);
    // Null typed means the shown value is confirmed as it stands.
    if (!typed.isNull()) field->setText(typed);
    Control<QCheckBox>(&dialog, "checkTempFileDelete")->setFocus();

    dialog.accept();

    if (saved >= 0) {
        QCOMPARE(dialog.result(), kDialogConfirmed);
        QCOMPARE(dialog.Values().*NumberOf(control), saved);
        QVERIFY(boxes.messages.empty());
    } else {
        QVERIFY(dialog.result() != kDialogConfirmed);
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.messages, std::vector<QString>{message});
        QCOMPARE(dialog.focusWidget(), field);
        // On refusal Values() still holds what SetValues put in.
        QCOMPARE(dialog.Values().*NumberOf(control), stored);
        QVERIFY(h.LogText().empty());
    }
}

// Through the whole command: the limit lands in the basic section of the profile.
void BaseSettingsDialogTest::retryLimitIsSaved() {
    DialogHarness h;
    WhenModal([&](QDialog* dialog) {
        // 0 turns retries off, and the profile must take the 0 rather than fall back to a default.
        Control<QLineEdit>(dialog, "editMailRetryHours")->setText(QStringLiteral("0"));
        Control<QPushButton>(dialog, "buttonOk")->click();
    });

    QCOMPARE(RunBaseSettings(nullptr, *h.view), kDialogConfirmed);

    QCOMPARE(h.doc->base.MailRetryHours, 0);
    // -99 as the fallback tells a missing key apart from the saved 0.
    QCOMPARE(h.profile.GetInt(kSectionBase, "MailRetryHours", -99), 0);
}

namespace {
QString AutostartEntry() {
    // The login start's desktop entry, in the autostart folder under the config folder named by
    // XDG_CONFIG_HOME.
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/zentrova.desktop");
}
}  // namespace

void BaseSettingsDialogTest::switches_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("key");
    QTest::newRow("desktop notices") << "checkDesktopNotify"
                                     << "DesktopNotify";
    QTest::newRow("start at login") << "checkStartAtLogin"
                                    << "StartAtLogin";
}

// Each switch shows the profile's value and, through the whole command, lands in it again, with
// the days the log keeps; the login start's desktop entry is written or removed to match.
void BaseSettingsDialogTest::switches() {
    QFETCH(QString, box);
    QFETCH(QString, key);
    const std::string name = key.toStdString();
    // Maps the key to its member, and any key other than DesktopNotify goes to StartAtLogin.
    int32_t BaseSettings::*const value =
        name == "DesktopNotify" ? &BaseSettings::DesktopNotify : &BaseSettings::StartAtLogin;
    // A click flips the box, so the value saved after opening with stored is 1 - stored.
    for (int stored : {0, 1}) {
        DialogHarness h;
        h.doc->base.*value = stored;
        bool shownOn = false;
        WhenModal([&](QDialog* dialog) {
            auto* check = Control<QCheckBox>(dialog, box);
            shownOn = check->isChecked();
            check->click();
            Control<QLineEdit>(dialog, "editLogKeepDays")->setText(QStringLiteral("7"));
            Control<QPushButton>(dialog, "buttonOk")->click();
        });

        QCOMPARE(RunBaseSettings(nullptr, *h.view), kDialogConfirmed);

        QCOMPARE(shownOn, stored == 1);
        QCOMPARE(h.doc->base.*value, 1 - stored);
        QCOMPARE(h.profile.GetInt(kSectionBase, name, -99), 1 - stored);
        QCOMPARE(h.profile.GetInt(kSectionBase, "LogKeepDays", -99), 7);
        // The entry exists only when login start ends up on, which is when it was stored as 0.
        if (name == "StartAtLogin") QCOMPARE(QFileInfo::exists(AutostartEntry()), stored == 0);
    }
}

// An entry Zentrova did not write stays as it is: the box cannot be confirmed on over it, and
// the message names the file.
void BaseSettingsDialogTest::startAtLoginLeavesAForeignEntry() {
    DialogHarness h;
    QDir().mkpath(QFileInfo(AutostartEntry()).path());
    QFile file(AutostartEntry());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Contents the dialog did not write, read back later to prove they are untouched.
    const QByteArray foreign = "[Desktop Entry]\nType=Application\nName=Mine\nExec=mine\n";
    file.write(foreign);
    file.close();
    BaseSettingsDialog dialog(*h.view);
    RecordedMessages boxes;
    dialog.SetMessages(boxes.Install());
    dialog.SetValues(h.doc->base);
    dialog.show();
    auto* box = Control<QCheckBox>(&dialog, "checkStartAtLogin");
    box->setChecked(true);

    dialog.accept();

    // Turning the box on over a foreign entry is refused: the dialog stays open, the box keeps
    // focus, and StartAtLogin stays 0.
    QVERIFY(dialog.isVisible());
    QCOMPARE(boxes.messages.size(), std::size_t{1});
    // The message begins with the entry's full path.
    QVERIFY(boxes.messages[0].startsWith(AutostartEntry() + QStringLiteral(" は Zentrova")));
    QCOMPARE(dialog.focusWidget(), box);
    QCOMPARE(dialog.Values().StartAtLogin, 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), foreign);
    file.close();

    // Off over it: confirmed, and the file is still the user's.
    box->setChecked(false);
    // Confirming with the box off is accepted and leaves the user's file in place.
    dialog.accept();
    QCOMPARE(dialog.result(), kDialogConfirmed);
    QVERIFY(QFileInfo::exists(AutostartEntry()));
    // Removed, so the entry does not outlive this test.
    QFile::remove(AutostartEntry());
}

// A log kept in the work folder moves with it once the settings are confirmed: the lines after
// that are in the new folder's file, none more in the old one.
void BaseSettingsDialogTest::theLogFollowsTheWorkFolder() {
    DialogHarness h;
    // The log lives in the work folder, so changing that folder has to move the log as well.
    h.view->KeepLogInWorkFolder();
    const QString oldFile = QString::fromStdString(h.view->LogFile().TodayPath());
    const TempFolder movedFolder;
    const QString moved = QString::fromStdString(movedFolder.Path());
    WhenModal([&](QDialog* dialog) {
        Control<QLineEdit>(dialog, "editTempDir")->setText(moved);
        Control<QPushButton>(dialog, "buttonOk")->click();
    });
    QCOMPARE(RunBaseSettings(nullptr, *h.view), kDialogConfirmed);
    // The size is taken after the confirmation, so any line the confirmation itself logs counts as
    // already written.
    const qint64 oldSize = QFileInfo(oldFile).size();

    h.view->AddLog("%s", "after the move");

    // The log keeps its file name in the new folder.
    QFile newFile(moved + "/" + QFileInfo(oldFile).fileName());
    QVERIFY(newFile.open(QIODevice::ReadOnly));
    // Log lines end in CRLF.
    QVERIFY(newFile.readAll().endsWith("after the move\r\n"));
    // The old file has not grown, so the later line went only to the new folder.
    QCOMPARE(QFileInfo(oldFile).size(), oldSize);
}

ZENTROVA_DIALOG_TEST_MAIN(BaseSettingsDialogTest)
#include "BaseSettingsDialogTest.moc"
