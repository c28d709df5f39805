/*
 * Checks that ImportReportDialog, given a file path and an ImportReport, fills its row table with
 * one line per reported row and builds its summary label from the report's counts, stop line and
 * separator.
 */
#include <QLabel>
#include <QTableWidget>
#include <QtTest>

#include "gui/dialogs/ImportReportDialog.h"

using namespace zentrova;
using namespace zentrova::gui;

// The dialog after a read lists every row the report holds, with its line and reason, under the
// file's path and the read's summary.
class ImportReportDialogTest : public QObject {
    Q_OBJECT
private slots:
    void listsEveryRowWithLineAndReason() {
        ImportReport report;
        report.end = ReadEnd::RowLimit;
        report.stopLine = 1001;
        report.rowsTaken = 999;
        report.separator = ';';
        // Three reported rows, yet the summary expects 2 rows not taken: by this expectation, the
        // CharactersReplaced row counts among the 999 taken.
        report.rows = {{5, RowProblem::BadDate},
                       {9, RowProblem::TableFull},
                       {12, RowProblem::CharactersReplaced}};
        ImportReportDialog dialog("/tmp/schedule.csv", report);

        QTableWidget* rows = dialog.Rows();
        QCOMPARE(rows->rowCount(), 3);
        // Column 0 holds the file line number, and column 1 holds the reason in words.
        QCOMPARE(rows->item(0, 0)->text(), QStringLiteral("5"));
        QCOMPARE(rows->item(0, 1)->text(), QStringLiteral("予定日付が正しくありません"));
        QCOMPARE(rows->item(1, 1)->text(), QStringLiteral("予定データが一杯で取り込めません"));
        QCOMPARE(rows->item(2, 0)->text(), QStringLiteral("12"));
        const QString summary = dialog.findChild<QLabel*>("labelSummary")->text();
        QVERIFY(summary.startsWith(QStringLiteral(
            "/tmp/schedule.csv\n読み込み結果：取り込んだ行 999、取り込まなかった行 2")));
        QVERIFY(summary.contains(QStringLiteral("1001 行目から後は読み込んでいません")));
        QVERIFY(
            summary.contains(QStringLiteral("\n区切り文字はセミコロン(;)として読み込みました\n")));
    }
};

QTEST_MAIN(ImportReportDialogTest)
#include "ImportReportDialogTest.moc"
