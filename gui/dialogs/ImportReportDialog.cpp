/*
 * Lays out a read's report once, in the constructor: a summary label over a two-column table of
 * line numbers and reasons, with a single OK button. The table is created in the initializer with
 * one row per entry of report.rows, and the fill loop walks its rowCount, so each index it uses is
 * in range of report.rows.
 */
#include "gui/dialogs/ImportReportDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "gui/dialogs/DialogSupport.h"

namespace zentrova::gui {

ImportReportDialog::ImportReportDialog(const std::string& path, const ImportReport& report,
                                       QWidget* parent)
    : QDialog(parent), rows_(new QTableWidget(static_cast<int>(report.rows.size()), 2, this)) {
    setObjectName(QStringLiteral("ImportReportDialog"));
    setWindowTitle(QStringLiteral("読み込み結果"));
    auto* layout = new QVBoxLayout(this);

    // The path is decoded as the system's bytes and the report lines as CP932; the separator and
    // outcome lines are added only when non-empty, so a report without them gives two lines.
    QString summary =
        FromPath(path) + QStringLiteral("\n") + FromCp932(schedule::SummaryLine(report));
    const std::string separator = schedule::SeparatorLine(report);
    if (!separator.empty()) summary += QStringLiteral("\n") + FromCp932(separator);
    const std::string outcome = schedule::OutcomeLine(report);
    if (!outcome.empty()) summary += QStringLiteral("\n") + FromCp932(outcome);
    auto* label = new QLabel(summary, this);
    label->setObjectName(QStringLiteral("labelSummary"));
    label->setWordWrap(true);
    layout->addWidget(label);

    rows_->setObjectName(QStringLiteral("tableRows"));
    rows_->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("理由")});
    rows_->verticalHeader()->setVisible(false);
    // Read-only, since the cells report the file's problems and are not edited here.
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows_->horizontalHeader()->setStretchLastSection(true);
    for (int r = 0; r < rows_->rowCount(); ++r) {
        const RowNote& note = report.rows[static_cast<std::size_t>(r)];
        auto* line = new QTableWidgetItem(QString::number(note.line));
        line->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        rows_->setItem(r, 0, line);
        rows_->setItem(r, 1, new QTableWidgetItem(FromCp932(schedule::ProblemText(note.problem))));
    }
    layout->addWidget(rows_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    // A starting size in pixels, set after the layout is built.
    resize(520, 360);
}

}  // namespace zentrova::gui
