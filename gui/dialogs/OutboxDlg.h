#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class OutboxDlg;
}

namespace zentrova {
class CZentrovaView;
}  // namespace zentrova

namespace zentrova::gui {

// The outbox under ツール: every mail waiting for a retry, failed, or whose outcome is unknown,
// with its reason and next try. "今すぐ再送" makes the selected mail due at the next tick,
// "削除" drops it; the list is rebuilt after each, and whenever the outbox pane changes.
class COutboxDlg final : public QDialog {
    Q_OBJECT
public:
    COutboxDlg(CZentrovaView& view, QWidget* parent = nullptr);
    ~COutboxDlg() override;

    // Rebuilds the rows from the controller's outbox.
    void Rebuild();

private:
    uint32_t SelectedId() const;
    void OnRetry();
    void OnDrop();

    CZentrovaView& view_;
    std::unique_ptr<Ui::OutboxDlg> ui_;
};

}  // namespace zentrova::gui
