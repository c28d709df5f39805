#pragma once

#include <QDialog>
#include <cstdint>
#include <memory>

namespace Ui {
class OutboxDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// The outbox under ツール: every mail waiting for a retry, failed, or whose outcome is unknown,
// with its reason and next try. "今すぐ再送" makes the selected mail due at the next tick,
// "削除" drops it; the list is rebuilt after each, and whenever the outbox pane changes.
class OutboxDialog final : public QDialog {
    Q_OBJECT
public:
    OutboxDialog(Controller& view, QWidget* parent = nullptr);
    ~OutboxDialog() override;

    // Rebuilds the rows from the controller's outbox.
    void Rebuild();

private:
    uint32_t SelectedId() const;
    void UpdateButtons();
    void OnRetry();
    void OnDrop();

    Controller& view_;
    std::unique_ptr<Ui::OutboxDialog> ui_;
};

}  // namespace zentrova::gui
