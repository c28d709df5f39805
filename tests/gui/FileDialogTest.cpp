// The real file chooser behind the schedule file commands: its filter, initial name and
// extension, and which files it accepts for reading and for saving.
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTest>
#include <memory>

#include "GuiFixture.h"
#include "app/Commands.h"
#include "gui/AppFont.h"

using namespace zentrova;
using namespace zentrova::gui;
using namespace zentrova::testing;
using Request = gui::QtPrompts::FileRequest;

// Checks the real QFileDialog that QtPrompts::QtFileDialog builds, then Qt's own translated texts,
// then the folder the chooser starts in, which follows the last file that was read.
class FileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void choosesAccordingToKind_data();
    void choosesAccordingToKind();
    void qtsOwnTextsFollowTheLocale();
    void opensWhereTheLastFileWasNotWhereTheProgramStarted();
};

void FileDialogTest::choosesAccordingToKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("chosen");  // empty: the dialog refuses and the user cancels
    QTest::newRow("open an existing file")
        << int(Request::Open) << "plan.CSV" << true << "plan.CSV";
    QTest::newRow("open refuses a missing file")
        << int(Request::Open) << "missing.CSV" << false << "";
    QTest::newRow("save as a new file") << int(Request::Save) << "new.CSV" << false << "new.CSV";
    QTest::newRow("save over an existing file, unasked")
        << int(Request::Save) << "plan.CSV" << true << "plan.CSV";
    // A save typed without an extension is expected to come back with .LOG added, so "Plomex"
    // becomes "Plomex.LOG". Saving over plan.CSV is expected to go through without a question.
    QTest::newRow("save without extension")
        << int(Request::Save) << "Plomex" << false << "Plomex.LOG";
}

void FileDialogTest::choosesAccordingToKind() {
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    QFETCH(QString, chosen);
    // Each row gets a fresh folder, so a file made by an earlier row cannot make missing.CSV
    // exist.
    const TempFolder folder;
    const QDir dir(QString::fromStdString(folder.Path()));
    if (exists) {
        QFile file(dir.filePath(typed));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QStringList filters;
    QString initialName, title;
    bool stillOpenAfterAccept = false;
    bool warned = false;
    // Filters, title and initial name are read before the dialog is moved to the temporary folder,
    // so they are what QtFileDialog set up. If the line edit named "fileNameEdit" is not found,
    // the initial name stays empty and the check below fails.
    WhenShown<QFileDialog>([&](QFileDialog* dialog) {
        filters = dialog->nameFilters();
        title = dialog->windowTitle();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        initialName = name ? name->text() : QString();
        dialog->setDirectory(dir.path());
        dialog->selectFile(dir.filePath(typed));
        // A refused name brings up the file dialog's own warning; it is closed like a user would.
        QTimer::singleShot(50, dialog, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warned = true;
                box->close();
            }
        });
        static_cast<QDialog*>(dialog)->accept();  // the file dialog's own checks run
        // A refused name leaves the dialog visible. Rejecting it stands in for the user's cancel
        // and lets QtFileDialog return.
        stillOpenAfterAccept = dialog->isVisible();
        if (stillOpenAfterAccept) dialog->reject();
    });
    // Both kinds get the same title, so the title check only shows that the request's title
    // reaches the window.
    const std::optional<QString> result = gui::QtPrompts::QtFileDialog(
        {Request::Kind(kind), QStringLiteral("更新ファイルを開く")}, nullptr);

    QCOMPARE(title, QStringLiteral("更新ファイルを開く"));
    QCOMPARE(filters, QStringList({"スケジュールファイル (*.CSV)", "iCalendar (*.ics *.ICS)",
                                   "すべてのファイル (*)"}));
    QCOMPARE(initialName, QStringLiteral("Plomex"));
    // A refusal needs all three: the dialog still open after accept, the warning shown, and no
    // path returned.
    if (chosen.isEmpty()) {
        QVERIFY(stillOpenAfterAccept);
        QVERIFY(warned);
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(*result, dir.filePath(chosen));
}

// The platform's parts of the window (context menus, the file chooser's buttons) come from Qt's
// translations; without them they stay English in a Japanese program.
void FileDialogTest::qtsOwnTextsFollowTheLocale() {
    struct Case {
        QString locale;
        QString undo;
        QString cancel;
    } cases[] = {
        {QStringLiteral("en_US"), QStringLiteral("&Undo"), QStringLiteral("Cancel")},
        {QStringLiteral("ja_JP"), QStringLiteral("元に戻す(&U)"), QStringLiteral("キャンセル")},
    };
    for (const Case& c : cases) {
        // English has a file of its own (plural forms) or none; either way the texts stay.
        const bool loaded = gui::LoadQtTranslations(QLocale(c.locale));
        QVERIFY(loaded || c.locale == QStringLiteral("en_US"));
        QLineEdit field;
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        // Menu texts carry their shortcut after a tab, and only the part before it is compared.
        QCOMPARE(menu->actions().first()->text().section(QLatin1Char('\t'), 0, 0), c.undo);
        QFileDialog chooser;
        // The dialog is built from Qt widgets rather than the platform's own, so its buttons exist
        // as children that findChildren can reach.
        chooser.setOption(QFileDialog::DontUseNativeDialog);
        QStringList buttons;
        for (QAbstractButton* b : chooser.findChildren<QAbstractButton*>()) buttons << b->text();
        QVERIFY2(buttons.contains(c.cancel), qPrintable(buttons.join(',')));
    }
}

void FileDialogTest::opensWhereTheLastFileWasNotWhereTheProgramStarted() {
    GuiFixture f;
    f.Open();
    const QString started = QDir::currentPath();
    const QString first = gui::QtPrompts::StartFolder();
    // Before any file is read, the start folder is home or Documents. It is the current folder
    // only when that folder is home.
    QVERIFY2(first != started || started == QDir::homePath(), qPrintable(first));
    QVERIFY(first == QDir::homePath() ||
            first == QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    QDir(f.Path(QString())).mkpath(QStringLiteral("plans"));
    // The queued answer goes to ScheduleNew's chooser with no dialog shown. Reading that file must
    // move the start folder to "plans".
    f.chooserAnswers = {f.WriteSchedule("plans/in.csv", {Row("2008/04/03", "10:00", "x")})};
    f.frame->Action(CommandId::ScheduleNew)->trigger();
    QCOMPARE(gui::QtPrompts::StartFolder(), f.Path(QStringLiteral("plans")));
}

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
