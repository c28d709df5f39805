#pragma once

#include <QDialog>

namespace zentrova::gui {

// The About box (dialog 100): the program's icon, its name and version, and OK.
class AboutDialog final : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace zentrova::gui
