#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "display/MailtoLink.h"
#include "gui/dialogs/DialogSupport.h"

namespace Ui {
class SelectAndSendDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// Select-and-send (template 135): the table as a list in start order; OK hands the chosen entry
// to the desktop's mail program as a prepared message and leaves the dialog open, so that
// several entries can be sent one after the other.
class SelectAndSendDialog final : public QDialog {
    Q_OBJECT
public:
    // Hands an ASCII mailto: link to the mail program.
    using LinkOpener = std::function<void(const std::string& link)>;

    explicit SelectAndSendDialog(Controller& view, QWidget* parent = nullptr);
    ~SelectAndSendDialog() override;

    void SetLinkOpener(LinkOpener opener) { openLink_ = std::move(opener); }
    void SetMessages(DialogMessages messages) { messages_ = std::move(messages); }
    // The chosen line's number (1-based), 0 when none: the last selection, or a number typed
    // into the field.
    int32_t ScheduleNumber() const;

    // The OK button: opens the link of the chosen entry. When no entry is chosen, or the
    // table's Count changed since the list was filled, a message says so and nothing is sent.
    void SendChosen();

private:
    void OnSelectionChanged();
    void OnCurrentRowChanged(int row);
    void OnNumberEdited();

    Controller& view_;
    std::unique_ptr<Ui::SelectAndSendDialog> ui_;
    SelectList list_;
    LinkOpener openLink_;
    DialogMessages messages_;
};

}  // namespace zentrova::gui
