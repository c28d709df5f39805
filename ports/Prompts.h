#pragma once

#include <string>

namespace zentrova {

// The name a file chooser offers first, in the command that reads or saves a schedule file
// and in the basic settings' file field. It is the name of the file the program has always
// offered, so users keep their schedules under it and the chooser lands on their file.
inline constexpr char kDefaultScheduleFileName[] = "Plomex";

// How serious a message is; the message box shows it with the matching icon.
enum class Severity { Information, Warning, Error };

// How a question is put. Plain: the question icon, OK the default button. Risky: OK goes ahead
// despite a problem the text names (a notifier that cannot send), so the warning icon, and
// Cancel is the default: a hurried Enter must not start what cannot work.
enum class Question { Plain, Risky };

// Everything the controller asks the user. All texts are CP932; a chosen path is the system's
// own bytes (UTF-8 here), as every path is.
class Prompts {
public:
    virtual ~Prompts() = default;
    // A question with OK and Cancel; true for OK.
    virtual bool AskOkCancel(const std::string& text, Question kind) = 0;
    // A message box with an OK button, marked with its severity.
    virtual void ShowMessage(Severity severity, const std::string& text) = 0;
    // The digest confirmation (dialog 134): shows the title and lets the user edit the To
    // address; true when confirmed, and then `to` holds the address as the user left it.
    virtual bool ConfirmDigest(const std::string& title, std::string& to) = 0;
    // An open dialog for a schedule file with the given title; true with the chosen path.
    virtual bool ChooseOpenFile(const std::string& title, std::string& path) = 0;
    // A save dialog (the file may be new); true with the chosen path.
    virtual bool ChooseSaveFile(std::string& path) = 0;
};

}  // namespace zentrova
