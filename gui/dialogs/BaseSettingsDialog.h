#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "gui/dialogs/DialogSupport.h"
#include "settings/Settings.h"

namespace Ui {
class BaseSettingsDialog;
}

namespace zentrova {
class Controller;
}  // namespace zentrova

namespace zentrova::gui {

// The basic settings dialog (template 105): schedule file, work folder, start mode, file
// handling and how long a mail the server did not take is retried. It edits a copy of BaseSettings;
// the opening command takes the copy back when the dialog closes with kDialogConfirmed.
class BaseSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // A file or folder chooser: the chosen native path, or nothing when the user cancelled.
    using PathPicker = std::function<std::optional<QString>(QWidget* parent, const QString& start)>;

    explicit BaseSettingsDialog(Controller& view, QWidget* parent = nullptr);
    ~BaseSettingsDialog() override;

    // Shows the values; a start mode other than 0 and 1 shows as the manual start.
    void SetValues(const BaseSettings& values);
    // The values taken from the controls at the confirmation.
    const BaseSettings& Values() const { return values_; }

    void SetFilePicker(PathPicker picker) { pickFile_ = std::move(picker); }
    void SetFolderPicker(PathPicker picker) { pickFolder_ = std::move(picker); }
    void SetMessages(DialogMessages messages) { messages_ = std::move(messages); }

    void accept() override;

private:
    void OnPickFile();
    void OnPickFolder();
    // "作業用フォルダは使用出来ません。", and on a line of its own why, when the check says so.
    static QString FolderRefusedText(const std::string& problem);

    Controller& view_;
    std::unique_ptr<Ui::BaseSettingsDialog> ui_;
    BaseSettings values_;
    PathPicker pickFile_;
    PathPicker pickFolder_;
    DialogMessages messages_;
};

// Whether a file can be created in the folder (a native path): creates "Zentrova.$$$" there for
// appending, closes it and deletes it again, also when it existed before.
bool ProbeWorkFolder(const std::string& folder);

}  // namespace zentrova::gui
