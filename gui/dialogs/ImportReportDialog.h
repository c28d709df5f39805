#pragma once

#include <QDialog>
#include <string>

#include "schedule/ImportReport.h"

class QTableWidget;

namespace zentrova::gui {

// Shown after a read command that left rows out, replaced characters or stopped early: the
// read's summary and every such row with its line number and reason, so the user can mend the
// file. Read-only; OK closes it.
class ImportReportDialog final : public QDialog {
    Q_OBJECT
public:
    ImportReportDialog(const std::string& path, const ImportReport& report,
                       QWidget* parent = nullptr);

    QTableWidget* Rows() const { return rows_; }

private:
    QTableWidget* rows_;
};

}  // namespace zentrova::gui
