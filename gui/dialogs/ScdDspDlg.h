#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class ScdDspDlg;
}

namespace zentrova {
class CZentrovaView;
}  // namespace zentrova

namespace zentrova::gui {

// The schedule display (template 131): the whole table as a read-only listing in start order
// with each entry's method and sent marks. While it exists it is registered with the controller,
// so that a re-read of the schedule file on the external notice rebuilds it in place.
class ScdDspDlg final : public QDialog {
    Q_OBJECT
public:
    explicit ScdDspDlg(CZentrovaView& view, QWidget* parent = nullptr);
    ~ScdDspDlg() override;

    // Rebuilds header, legend and listing from the table, keeping the listing's scroll position.
    void BuildListing();

    void done(int result) override;

private:
    void Unregister();

    CZentrovaView& view_;
    std::unique_ptr<Ui::ScdDspDlg> ui_;
    bool registered_ = false;
};

}  // namespace zentrova::gui
