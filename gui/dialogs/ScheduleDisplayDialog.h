#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class ScheduleDisplayDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// The schedule display (template 131): the whole table as a read-only listing in start order
// with each entry's method and sent marks. While it exists it is registered with the controller,
// so that a re-read of the schedule file on the external notice rebuilds it in place.
class ScheduleDisplayDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ScheduleDisplayDialog(Controller& view, QWidget* parent = nullptr);
    ~ScheduleDisplayDialog() override;

    // Rebuilds header, legend and listing from the table, keeping the listing's scroll position.
    void BuildListing();

    void done(int result) override;

private:
    void Unregister();

    Controller& view_;
    std::unique_ptr<Ui::ScheduleDisplayDialog> ui_;
    bool registered_ = false;
};

}  // namespace zentrova::gui
