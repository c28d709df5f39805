// The real file chooser behind the schedule file commands: its filter, initial name and
// extension, and which files it accepts for reading and for saving.
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "GuiFixture.h"

using namespace zentrova;
using namespace zentrova::testing;
using Request = gui::QtPrompts::FileRequest;

class FileDialogTest : public QObject {
    Q_OBJECT

private slots:
    void choosesAccordingToKind_data();
    void choosesAccordingToKind();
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
    QTest::newRow("save without extension")
        << int(Request::Save) << "Plomex" << false << "Plomex.LOG";
}

void FileDialogTest::choosesAccordingToKind() {
    QFETCH(int, kind);
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    if (exists) {
        QFile file(dir.filePath(typed));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    QStringList filters;
    QString initialName, title;
    bool stillOpenAfterAccept = false;
    bool warned = false;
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
        stillOpenAfterAccept = dialog->isVisible();
        if (stillOpenAfterAccept) dialog->reject();
    });
    const std::optional<QString> result = gui::QtPrompts::QtFileDialog(
        {Request::Kind(kind), QStringLiteral("更新ファイルを開く")}, nullptr);

    QCOMPARE(title, QStringLiteral("更新ファイルを開く"));
    QCOMPARE(filters, QStringList({"スケジュール File (*.CSV)", "iCalendar (*.ics *.ICS)",
                                   "All Files (*)"}));
    QCOMPARE(initialName, QStringLiteral("Plomex"));
    if (chosen.isEmpty()) {
        QVERIFY(stillOpenAfterAccept);
        QVERIFY(warned);
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(*result, dir.filePath(chosen));
}

QTEST_MAIN(FileDialogTest)
#include "FileDialogTest.moc"
