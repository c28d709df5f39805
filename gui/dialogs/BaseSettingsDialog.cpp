#include "gui/dialogs/BaseSettingsDialog.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <algorithm>

#include "app/AutostartEntry.h"
#include "app/Controller.h"
#include "app/WorkFolderCleanup.h"
#include "os/Paths.h"
#include "ports/Prompts.h"
#include "settings/SettingRules.h"
#include "text/Literal.h"
#include "ui_BaseSettingsDialog.h"

namespace zentrova::gui {

namespace {

constexpr char kFileRefused[] = "指定のファイルは使用出来ません。";
constexpr char kFolderRefused[] = "作業用フォルダは使用出来ません。";
constexpr std::size_t kNumberBytes = 32;

std::optional<QString> ChooseScheduleFile(QWidget* parent, const QString& start) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::ReadOnly);
    dialog.setNameFilters(
        {QStringLiteral("スケジュールファイル (*.CSV)"), QStringLiteral("すべてのファイル (*)")});
    dialog.setDefaultSuffix(QStringLiteral("LOG"));
    QFileInfo current(start);
    if (!start.isEmpty() && current.dir().exists()) dialog.setDirectory(current.dir());
    dialog.selectFile(QString::fromLatin1(kDefaultScheduleFileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> ChooseWorkFolder(QWidget* parent, const QString& start) {
    QString folder = QFileDialog::getExistingDirectory(
        parent, QStringLiteral("ログファイル保存フォルダの選択"), start, QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

// A chosen path as the settings hold it, or nothing when it is too long for them.
std::optional<std::string> SettingsPath(const QString& chosen) {
    std::string path = ToPath(chosen);
    if (path.size() > os::kMaxPathBytes) return std::nullopt;
    return path;
}

}  // namespace

bool ProbeWorkFolder(const std::string& folder) {
    std::optional<std::string> probe = os::JoinPath(folder, "Zentrova.$$$");
    if (!probe) return false;
    QFile file(FromPath(*probe));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    file.close();
    file.remove();
    return true;
}

BaseSettingsDialog::BaseSettingsDialog(Controller& view, QWidget* parent)
    : QDialog(parent),
      view_(view),
      ui_(std::make_unique<Ui::BaseSettingsDialog>()),
      pickFile_(ChooseScheduleFile),
      pickFolder_(ChooseWorkFolder),
      messages_(StandardMessages()) {
    ui_->setupUi(this);
    LimitPathLength(ui_->editScheduleFile, os::kMaxPathBytes);
    LimitPathLength(ui_->editTempDir, os::kMaxPathBytes);
    LimitToCp932(ui_->editMailRetryHours, kNumberBytes);
    LimitToCp932(ui_->editLogKeepDays, kNumberBytes);
    connect(ui_->buttonPickFile, &QPushButton::clicked, this, &BaseSettingsDialog::OnPickFile);
    connect(ui_->buttonPickFolder, &QPushButton::clicked, this, &BaseSettingsDialog::OnPickFolder);
    ResizeToDialogUnits(*this, 295, 244);
}

BaseSettingsDialog::~BaseSettingsDialog() = default;

void BaseSettingsDialog::SetValues(const BaseSettings& values) {
    values_ = values;
    ui_->checkPastDataCancel->setChecked(values.PastDataCancel == 1);
    ui_->checkDataAutoRead->setChecked(values.DataAutoRead == 1);
    ui_->editScheduleFile->setText(FromPath(values.ScheduleFile));
    ui_->editTempDir->setText(FromPath(values.TempDir));
    ui_->radioAskStart->setChecked(values.AutoStart == 0);
    ui_->radioAutoStart->setChecked(values.AutoStart == 1);
    ui_->radioManualStart->setChecked(values.AutoStart != 0 && values.AutoStart != 1);
    ui_->checkTempFileDelete->setChecked(values.TempFileDelete == 1);
    // A negative limit (edited by hand) turns retries off, as 0 does.
    ui_->editMailRetryHours->setText(QString::number(std::max(0, values.MailRetryHours)));
    // The log keeps at least today's file, whatever the profile says.
    ui_->editLogKeepDays->setText(QString::number(std::max(1, values.LogKeepDays)));
    ui_->checkDesktopNotify->setChecked(values.DesktopNotify != 0);
    ui_->checkStartAtLogin->setChecked(values.StartAtLogin == 1);
}

void BaseSettingsDialog::OnPickFile() {
    std::optional<QString> chosen = pickFile_(this, ui_->editScheduleFile->text());
    if (!chosen) return;
    std::optional<std::string> path = SettingsPath(*chosen);
    if (!path) {
        messages_.message(this, QString::fromUtf8(kFileRefused), Severity::Error);
        return;
    }
    ui_->editScheduleFile->setText(FromPath(*path));
}

void BaseSettingsDialog::OnPickFolder() {
    std::optional<QString> chosen = pickFolder_(this, ui_->editTempDir->text());
    if (!chosen) return;
    std::optional<std::string> path = SettingsPath(*chosen);
    // A folder others may write is refused before the probe file is made in it; what is no
    // folder at all fails the probe, with the plain message.
    const bool isFolder = path && QFileInfo(FromPath(*path)).isDir();
    const std::string problem =
        isFolder ? WorkFolderProblem(*path, WhenMissing::Accept) : std::string();
    if (!path || !problem.empty() || !ProbeWorkFolder(*path)) {
        // OK or Cancel: either way the field keeps the folder it had.
        messages_.askOkCancel(this, FolderRefusedText(problem), Question::Plain);
        return;
    }
    ui_->editTempDir->setText(FromPath(*path));
}

QString BaseSettingsDialog::FolderRefusedText(const std::string& problem) {
    QString text = QString::fromUtf8(kFolderRefused);
    if (!problem.empty()) text += QStringLiteral("\n") + FromCp932(problem);
    return text;
}

void BaseSettingsDialog::accept() {
    // Typing cannot make a path too long; only a longer value from the profile can be, and a
    // path is refused rather than cut.
    const std::pair<QLineEdit*, const char*> paths[] = {{ui_->editScheduleFile, kFileRefused},
                                                        {ui_->editTempDir, kFolderRefused}};
    for (const auto& [edit, message] : paths) {
        if (ToPath(edit->text()).size() > os::kMaxPathBytes) {
            messages_.message(this, QString::fromUtf8(message), Severity::Error);
            edit->setFocus();
            return;
        }
    }
    // A typed work folder is not probed, but it must name one folder wherever the program runs.
    if (auto refused = CheckPath(kSectionBase, "TempDir", ToPath(ui_->editTempDir->text()))) {
        messages_.message(this, FromCp932(*refused), Severity::Error);
        ui_->editTempDir->setFocus();
        return;
    }
    struct NumberField {
        QLineEdit* edit;
        int32_t BaseSettings::*value;
        const char* name;
    };
    const NumberField numbers[] = {
        {ui_->editMailRetryHours, &BaseSettings::MailRetryHours, "MailRetryHours"},
        {ui_->editLogKeepDays, &BaseSettings::LogKeepDays, "LogKeepDays"}};
    BaseSettings typed = values_;
    for (const NumberField& field : numbers) {
        const NumberRule& rule = *FindNumberRule(kSectionBase, field.name);
        const std::optional<int32_t> number = LeadingInteger(field.edit->text(), rule.allowSign);
        if (auto refused = CheckNumber(rule, number)) {
            messages_.message(this, FromCp932(*refused), Severity::Warning);
            field.edit->setFocus();
            field.edit->selectAll();
            return;
        }
        typed.*field.value = *number;
    }
    // A typed folder is checked too: one that another user owns or may write would let them
    // plant mails that this program sends. One that is missing (made private at the next start)
    // or no folder at all is taken as typed and fails where it is used, as it always did.
    const QString typedFolder = ui_->editTempDir->text();
    if (const std::string problem =
            QFileInfo(typedFolder).isDir()
                ? WorkFolderProblem(ToPath(typedFolder), WhenMissing::Accept)
                : std::string();
        !problem.empty()) {
        messages_.message(this, FolderRefusedText(problem), Severity::Error);
        ui_->editTempDir->setFocus();
        return;
    }
    // The desktop's entry must follow the box before the value is kept: a value the entry does
    // not follow would say the program starts at login when it does not.
    const bool startAtLogin = ui_->checkStartAtLogin->isChecked();
    if (const std::string problem =
            AutostartProblemText(startAtLogin, ApplyStartAtLogin(startAtLogin));
        !problem.empty()) {
        messages_.message(this, FromCp932(problem), Severity::Warning);
        ui_->checkStartAtLogin->setFocus();
        return;
    }
    values_.PastDataCancel = ui_->checkPastDataCancel->isChecked() ? 1 : 0;
    values_.DataAutoRead = ui_->checkDataAutoRead->isChecked() ? 1 : 0;
    values_.ScheduleFile = ToPath(ui_->editScheduleFile->text());
    values_.TempDir = ToPath(ui_->editTempDir->text());
    values_.AutoStart = ui_->radioAskStart->isChecked()    ? 0
                        : ui_->radioAutoStart->isChecked() ? 1
                                                           : 2;
    values_.TempFileDelete = ui_->checkTempFileDelete->isChecked() ? 1 : 0;
    values_.MailRetryHours = typed.MailRetryHours;
    values_.LogKeepDays = typed.LogKeepDays;
    values_.DesktopNotify = ui_->checkDesktopNotify->isChecked() ? 1 : 0;
    values_.StartAtLogin = startAtLogin ? 1 : 0;
    view_.AddLog("%s", "基本設定完了"_sj.c_str());
    done(kDialogConfirmed);
}

}  // namespace zentrova::gui
