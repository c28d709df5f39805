#include "gui/dialogs/CommunicationSettingsDialog.h"

#include <QtConcurrent/QtConcurrentRun>

#include "app/Controller.h"
#include "mail/MailSender.h"
#include "settings/SettingRules.h"
#include "text/ByteLimits.h"
#include "text/Literal.h"
#include "ui_CommunicationSettingsDialog.h"

namespace zentrova::gui {

namespace {

// Byte limits of the texts where they are used: the sender name in the digest mail's buffer,
// the address in a recipient list, the server and account in the mail script, and the password
// in its stored form (a longer one would not come back from the profile whole).
constexpr std::size_t kNameBytes = text::kShortTextBytes;
constexpr std::size_t kAddressBytes = text::kLineBytes;
constexpr std::size_t kServerBytes = text::kShortTextBytes;
constexpr std::size_t kUserBytes = text::kShortTextBytes;
constexpr std::size_t kPasswordBytes = 64;
constexpr std::size_t kPortBytes = 32;
constexpr std::size_t kFingerprintBytes = 128;  // 95 with colons, room for blanks
constexpr std::size_t kCaFileBytes = text::kPathBytes;

}  // namespace

CommunicationSettingsDialog::CommunicationSettingsDialog(Controller& view, QWidget* parent)
    : QDialog(parent),
      view_(view),
      ui_(std::make_unique<Ui::CommunicationSettingsDialog>()),
      messages_(StandardMessages()),
      mailTestSend_([](MailSender& mail) { return mail.SendAndWait(); }) {
    ui_->setupUi(this);
    LimitToCp932(ui_->editName, kNameBytes);
    LimitToCp932(ui_->editFromAddress, kAddressBytes);
    LimitToCp932(ui_->editSmtpServer, kServerBytes);
    LimitToCp932(ui_->editSmtpServerPort, kPortBytes);
    LimitToCp932(ui_->editSmtpUser, kUserBytes);
    LimitToCp932(ui_->editSmtpPass, kPasswordBytes);
    LimitToCp932(ui_->editTlsFingerprint, kFingerprintBytes);
    LimitPathLength(ui_->editTlsCaFile, kCaFileBytes);
    connect(ui_->checkUseSmtpServer, &QCheckBox::toggled, this,
            &CommunicationSettingsDialog::UpdateEnabling);
    connect(ui_->checkAttestation, &QCheckBox::toggled, this,
            &CommunicationSettingsDialog::UpdateEnabling);
    connect(ui_->buttonMailTest, &QPushButton::clicked, this,
            &CommunicationSettingsDialog::OnMailTest);
    connect(&testWatcher_, &QFutureWatcher<MailSendResult>::finished, this,
            &CommunicationSettingsDialog::OnMailTestDone);
    UpdateEnabling();
    ResizeToDialogUnits(*this, 311, 218);
}

CommunicationSettingsDialog::~CommunicationSettingsDialog() {
    // The dialog cannot be closed during a test; this only covers a forced destruction.
    if (testMail_) testWatcher_.waitForFinished();
}

void CommunicationSettingsDialog::SetValues(const MailSettings& values) {
    values_ = values;
    ui_->editName->setText(FromCp932(values.Name));
    ui_->editFromAddress->setText(FromCp932(values.FromAddress));
    ui_->checkUseSmtpServer->setChecked(values.UseSmtpServer == 1);
    ui_->editSmtpServer->setText(FromCp932(values.SmtpServer));
    ui_->editSmtpServerPort->setText(QString::number(static_cast<uint32_t>(values.SmtpServerPort)));
    ui_->checkAttestation->setChecked(values.Attestation == 1);
    ui_->editSmtpUser->setText(FromCp932(values.SmtpUser));
    ui_->editSmtpPass->setText(FromCp932(values.SmtpPass));
    ui_->editTlsFingerprint->setText(FromCp932(values.TlsFingerprint));
    ui_->editTlsCaFile->setText(FromPath(values.TlsCaFile));
    UpdateEnabling();
}

void CommunicationSettingsDialog::UpdateEnabling() {
    const bool server = ui_->checkUseSmtpServer->isChecked();
    const bool account = server && ui_->checkAttestation->isChecked();
    for (QWidget* w :
         {static_cast<QWidget*>(ui_->labelSmtpServer), static_cast<QWidget*>(ui_->editSmtpServer),
          static_cast<QWidget*>(ui_->labelSmtpServerPort),
          static_cast<QWidget*>(ui_->editSmtpServerPort),
          static_cast<QWidget*>(ui_->checkAttestation)}) {
        w->setEnabled(server);
    }
    for (QWidget* w :
         {static_cast<QWidget*>(ui_->labelSmtpUser), static_cast<QWidget*>(ui_->editSmtpUser),
          static_cast<QWidget*>(ui_->labelSmtpPass), static_cast<QWidget*>(ui_->editSmtpPass),
          // The certificate is checked only when credentials are sent.
          static_cast<QWidget*>(ui_->labelTlsFingerprint),
          static_cast<QWidget*>(ui_->editTlsFingerprint),
          static_cast<QWidget*>(ui_->labelTlsCaFile), static_cast<QWidget*>(ui_->editTlsCaFile)}) {
        w->setEnabled(account);
    }
}

MailSettings CommunicationSettingsDialog::ControlValues() const {
    MailSettings v;
    v.Name = FieldText(ui_->editName, kNameBytes);
    v.FromAddress = FieldText(ui_->editFromAddress, kAddressBytes);
    v.UseSmtpServer = ui_->checkUseSmtpServer->isChecked() ? 1 : 0;
    v.Attestation = ui_->checkAttestation->isChecked() ? 1 : 0;
    v.SmtpServer = FieldText(ui_->editSmtpServer, kServerBytes);
    v.SmtpServerPort = LeadingInteger(ui_->editSmtpServerPort->text(), false).value_or(0);
    v.SmtpUser = FieldText(ui_->editSmtpUser, kUserBytes);
    v.SmtpPass = FieldText(ui_->editSmtpPass, kPasswordBytes);
    v.TlsFingerprint = FieldText(ui_->editTlsFingerprint, kFingerprintBytes);
    v.TlsCaFile = ToPath(ui_->editTlsCaFile->text());
    return v;
}

void CommunicationSettingsDialog::accept() {
    if (MailTestRunning()) return;
    const NumberRule& rule = *FindNumberRule(kSectionMail, "SmtpServerPort");
    std::optional<int32_t> port = LeadingInteger(ui_->editSmtpServerPort->text(), rule.allowSign);
    if (auto refused = CheckNumber(rule, port)) {
        messages_.message(this, FromCp932(*refused), Severity::Warning);
        ui_->editSmtpServerPort->setFocus();
        ui_->editSmtpServerPort->selectAll();
        return;
    }
    values_ = ControlValues();
    values_.SmtpServerPort = *port;
    view_.AddLog("%s", "通信設定完了"_sj.c_str());
    done(kDialogConfirmed);
}

void CommunicationSettingsDialog::reject() {
    // Closing while the test's send runs would leave its result with nobody to report it.
    if (MailTestRunning()) return;
    QDialog::reject();
}

void CommunicationSettingsDialog::OnMailTest() {
    if (MailTestRunning()) return;
    const MailSettings values = ControlValues();
    if (!messages_.askOkCancel(this, FromCp932(Controller::MailTestQuestion(values)),
                               Question::Plain))
        return;
    testMail_ = view_.PrepareMailTest(values);
    if (!testMail_) return;
    SetBusy(true);
    // The synchronous send waits up to a minute for the mail host. It runs on a worker thread
    // with a sender of its own, so the window keeps repainting and the engine's timers keep
    // firing here; the result comes back to this thread through the watcher.
    MailSender* mail = testMail_.get();
    testWatcher_.setFuture(QtConcurrent::run([send = mailTestSend_, mail] { return send(*mail); }));
}

void CommunicationSettingsDialog::OnMailTestDone() {
    const MailSendResult result = testWatcher_.result();
    const std::string errorText = testMail_ ? testMail_->MailErrorText : std::string();
    testMail_.reset();
    SetBusy(false);
    // Shown here as well as in the log, selectable: a certificate's fingerprint can be copied
    // into the field above.
    ui_->labelTestResult->setText(
        result.kind == MailSendResult::Kind::NotPrepared
            ? QString()
            : FromCp932(Controller::MailTestResultText(result, errorText)));
    view_.FinishMailTest(result, errorText);
    emit MailTestFinished(result);
}

void CommunicationSettingsDialog::SetBusy(bool busy) {
    ui_->buttonMailTest->setEnabled(!busy);
    ui_->buttonOk->setEnabled(!busy);
    ui_->buttonCancel->setEnabled(!busy);
    if (busy) {
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
    }
}

}  // namespace zentrova::gui
