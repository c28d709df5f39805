#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "gui/dialogs/DialogSupport.h"
#include "ports/Prompts.h"

namespace zentrova::gui {

// The controller's questions as Qt dialogs: message boxes with Japanese buttons, the digest
// confirmation DigestConfirmDialog and the schedule file choosers.
class QtPrompts final : public Prompts {
public:
    struct FileRequest {
        enum Kind { Open, Save };
        Kind kind;
        QString title;
    };
    // Returns the chosen path, or nothing when the user cancelled. Tests inject their own.
    using FileChooser = std::function<std::optional<QString>(const FileRequest&, QWidget* parent)>;

    explicit QtPrompts(QWidget* parent = nullptr);

    // The window the dialogs are centred on (the main window, once it exists).
    void SetParentWindow(QWidget* parent) { parent_ = parent; }
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }
    // The message boxes (the real ones unless a test puts recorders in).
    void SetMessages(DialogMessages messages) { messages_ = std::move(messages); }
    const DialogMessages& Messages() const { return messages_; }

    bool AskOkCancel(const std::string& text, Question kind) override;
    void ShowMessage(Severity severity, const std::string& text) override;
    bool ConfirmDigest(const std::string& title, std::string& to) override;
    bool ChooseOpenFile(const std::string& title, std::string& path) override;
    bool ChooseSaveFile(std::string& path) override;

    // The chooser behind the real program: Qt's file dialog with the schedule file filter,
    // the initial name kDefaultScheduleFileName and the default extension; an open dialog accepts
    // only an existing file, the save dialog also a new one.
    static std::optional<QString> QtFileDialog(const FileRequest& request, QWidget* parent);
    // Where the file chooser opens: the folder of the last file chosen in this run, at first
    // the user's documents folder (not the folder the program happened to be started from).
    static QString StartFolder();

private:
    // A dialog on a minimised window could stay hidden with it; it then stands on its own.
    QWidget* DialogParent() const;
    bool ChooseFile(const FileRequest& request, std::string& path);

    QPointer<QWidget> parent_;
    FileChooser chooser_;
    DialogMessages messages_;
};

}  // namespace zentrova::gui
