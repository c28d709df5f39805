// Ctrl+S after a read that cannot be written back: the window asks for a name instead of
// writing over the file read before (or the one just read).
#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/dialogs/ImportReportDialog.h"

using namespace zentrova;
using namespace zentrova::testing;

class SaveTargetTest : public QObject {
    Q_OBJECT

private slots:
    // Data-driven: QtTest runs the test once per row added in the _data slot below, with that
    // row's shape.
    void ctrlSAfterAReadThatCannotBeWrittenBackAsksForAName_data();
    void ctrlSAfterAReadThatCannotBeWrittenBackAsksForAName();
};

namespace {

// Returns an empty array when the file cannot be opened, so the before-and-after comparisons still
// run on a missing file.
QByteArray Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The action the main window binds to Ctrl+S, found by its key, not by its number.
QAction* CtrlSAction(const GuiFixture& f) {
    // Stays null when no action has Ctrl+S among its shortcuts, and the check after the call then
    // fails.
    QAction* found = nullptr;
    for (QAction* action : f.frame->findChildren<QAction*>()) {
        if (action->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_S))) {
            if (found) return nullptr;  // bound twice: no single answer
            found = action;
        }
    }
    return found;
}

}  // namespace

void SaveTargetTest::ctrlSAfterAReadThatCannotBeWrittenBackAsksForAName_data() {
    QTest::addColumn<QString>("shape");
    // "rows" writes a schedule that the read cuts short; "utf8" writes a UTF-8 file with a
    // character CP932 has no code for.
    QTest::newRow("cut at the row limit") << "rows";
    QTest::newRow("characters CP932 cannot hold") << "utf8";
}

void SaveTargetTest::ctrlSAfterAReadThatCannotBeWrittenBackAsksForAName() {
    QFETCH(QString, shape);
    GuiFixture f;
    f.Open();
    const QString first = f.WriteSchedule(
        "a.csv", {Row("2008/04/03", "10:00", "meeting"), Row("2008/04/04", "11:00", "review")});
    QString second;
    if (shape == "rows") {
        std::vector<std::string> rows;
        // Dates come from i: year 2009 + i/336, month 1 + (i/28)%12, day 1 + i%28, so every date
        // is valid and none repeats. For example, i = 29 gives 2009/02/02 and i = 336 gives
        // 2010/01/01.
        for (int i = 0; i < 1200; ++i) {
            char day[16];
            std::snprintf(day, sizeof day, "%04d/%02d/%02d", 2009 + i / 336, 1 + i / 28 % 12,
                          1 + i % 28);
            rows.push_back(Row(day, "09:00", "r" + std::to_string(i)));
        }
        second = f.WriteSchedule("big.csv", rows);
    } else {
        second = f.Path("utf8.csv");
        QFile file(second);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The header from ScheduleFileText({}) is converted from CP932 to UTF-8, and an emoji row
        // is added after it.
        file.write(QByteArray::fromStdString(text::Cp932ToUtf8(ScheduleFileText({})) +
                                             Row("2008/04/05", "09:00", "絵文字😀") + "\r\n"));
    }
    // Both files are read before any command runs, so the checks after the save show that neither
    // was rewritten.
    const QByteArray firstBytes = Bytes(first);
    const QByteArray secondBytes = Bytes(second);

    // The chooser's answers are used in turn: the first read opens first, the second opens second,
    // and nullopt cancels the save prompt.
    f.chooserAnswers = {first, second, std::nullopt};
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    QCOMPARE(QString::fromStdString(f.view->CurrentScheduleFile), first);
    gui::ImportReportDialog* shown = nullptr;
    WhenShown<gui::ImportReportDialog>([&shown](gui::ImportReportDialog* dialog) {
        shown = dialog;
        dialog->accept();
    });
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    QVERIFY(shown);

    QAction* save = CtrlSAction(f);
    QVERIFY(save);
    QCOMPARE(save, f.frame->Action(CommandId::FileSave));
    save->trigger();

    // Three requests: the two reads and the save prompt, whose kind must be Save.
    QCOMPARE(int(f.fileRequests.size()), 3);
    QCOMPARE(f.fileRequests.back().kind, gui::QtPrompts::FileRequest::Save);
    QCOMPARE(Bytes(first), firstBytes);
    QCOMPARE(Bytes(second), secondBytes);
    QVERIFY(f.LogMessages().contains(QStringLiteral("更新するファイルが有りません。")));
}

QTEST_MAIN(SaveTargetTest)
#include "SaveTargetTest.moc"
