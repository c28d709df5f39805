#pragma once

#include <QDialog>
#include <QFutureWatcher>
#include <functional>
#include <memory>

#include "gui/dialogs/DialogSupport.h"
#include "mail/MailSender.h"
#include "settings/Settings.h"

namespace Ui {
class CommunicationSettingsDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// The communication settings dialog (template 103): sender and SMTP account, with the mail test
// that sends a message with the values as they stand in the dialog.
class CommunicationSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // The blocking send of the mail test; it runs on a worker thread, never on the UI thread.
    using MailTestSend = std::function<MailSendResult(MailSender& mail)>;

    explicit CommunicationSettingsDialog(Controller& view, QWidget* parent = nullptr);
    ~CommunicationSettingsDialog() override;

    void SetValues(const MailSettings& values);
    // The values taken from the controls at the confirmation.
    const MailSettings& Values() const { return values_; }

    void SetMessages(DialogMessages messages) { messages_ = std::move(messages); }
    void SetMailTestSend(MailTestSend send) { mailTestSend_ = std::move(send); }
    bool MailTestRunning() const { return testMail_ != nullptr; }

    void accept() override;
    void reject() override;

signals:
    // The mail test's send has ended and its result has been logged.
    void MailTestFinished(zentrova::MailSendResult result);

private:
    void UpdateEnabling();
    // The controls' values as the mail test takes them (port: its leading digits, else 0).
    MailSettings ControlValues() const;
    void OnMailTest();
    void OnMailTestDone();
    void SetBusy(bool busy);

    Controller& view_;
    std::unique_ptr<Ui::CommunicationSettingsDialog> ui_;
    MailSettings values_;
    DialogMessages messages_;
    MailTestSend mailTestSend_;
    std::unique_ptr<MailSender> testMail_;
    QFutureWatcher<MailSendResult> testWatcher_;
};

}  // namespace zentrova::gui
