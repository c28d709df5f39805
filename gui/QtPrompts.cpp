/*
 * Implements the Prompts port with Qt dialogs. Text crosses the boundary as CP932 strings,
 * converted on each call. Dialogs are parented to the main window unless it is minimised. File
 * choosing goes through a replaceable chooser, and ChooseFile stores the chosen file's folder in a
 * process-wide static, so the next chooser in this run opens there from any QtPrompts.
 */
#include "gui/QtPrompts.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

#include "gui/dialogs/DialogSupport.h"
#include "gui/dialogs/DigestConfirmDialog.h"

namespace zentrova::gui {

QtPrompts::QtPrompts(QWidget* parent)
    : parent_(parent), chooser_(&QtPrompts::QtFileDialog), messages_(StandardMessages()) {}

QWidget* QtPrompts::DialogParent() const {
    return parent_ && !parent_->isMinimized() ? parent_.data() : nullptr;
}

bool QtPrompts::AskOkCancel(const std::string& text, Question kind) {
    return messages_.askOkCancel(DialogParent(), FromCp932(text), kind);
}

void QtPrompts::ShowMessage(Severity severity, const std::string& text) {
    messages_.message(DialogParent(), FromCp932(text), severity);
}

// The address is both input and output: it is only overwritten when the dialog is accepted; on
// cancel it stays as it was and false is returned.
bool QtPrompts::ConfirmDigest(const std::string& title, std::string& to) {
    DigestConfirmDialog dialog(DialogParent());
    dialog.SetTitle(FromCp932(title));
    dialog.SetAddress(FromCp932(to));
    if (dialog.exec() != QDialog::Accepted) return false;
    // The field takes only what CP932 can spell, so the conversion cannot fail here.
    to = ToCp932(dialog.Address()).value_or(to);
    return true;
}

bool QtPrompts::ChooseOpenFile(const std::string& title, std::string& path) {
    return ChooseFile({FileRequest::Open, FromCp932(title)}, path);
}

bool QtPrompts::ChooseSaveFile(std::string& path) {
    return ChooseFile({FileRequest::Save, QStringLiteral("名前を付けて保存")}, path);
}

namespace {
// A function-local static: all QtPrompts instances share it for the whole run, and it stays empty
// until a file is chosen.
QString& LastFolder() {
    static QString folder;
    return folder;
}
}  // namespace

QString QtPrompts::StartFolder() {
    if (!LastFolder().isEmpty()) return LastFolder();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location may not exist on every system; the home folder is then used instead.
    return QDir(documents).exists() ? documents : QDir::homePath();
}

bool QtPrompts::ChooseFile(const FileRequest& request, std::string& path) {
    std::optional<QString> chosen = chooser_(request, DialogParent());
    // On cancel, path is left untouched and the folder remembered from earlier stays as it was.
    if (!chosen) return false;
    // The chosen file's folder becomes the start folder, e.g. "C:/data/plan.csv" gives "C:/data".
    LastFolder() = QFileInfo(*chosen).absolutePath();
    path = ToPath(*chosen);
    return true;
}

std::optional<QString> QtPrompts::QtFileDialog(const FileRequest& request, QWidget* parent) {
    QFileDialog dialog(parent, request.title);
    // Calendars are read by content and written as one when named .ics; with their type
    // chosen, a name typed without extension becomes .ics rather than the usual .LOG.
    const QString calendars = QStringLiteral("iCalendar (*.ics *.ICS)");
    dialog.setNameFilters({QStringLiteral("スケジュールファイル (*.CSV)"), calendars,
                           QStringLiteral("すべてのファイル (*)")});
    // A default suffix is added only when the typed name has no extension of its own.
    dialog.setDefaultSuffix(QStringLiteral("LOG"));
    dialog.setDirectory(StartFolder());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, calendars](const QString& filter) {
                         dialog.setDefaultSuffix(filter == calendars ? QStringLiteral("ics")
                                                                     : QStringLiteral("LOG"));
                     });
    dialog.selectFile(QString::fromLatin1(kDefaultScheduleFileName));
    if (request.kind == FileRequest::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    }
    // A cancelled dialog, or one that returns no selection, counts as no choice; otherwise the
    // first selected file is used.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

}  // namespace zentrova::gui
