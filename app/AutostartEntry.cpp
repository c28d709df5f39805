/*
 * Keeps an XDG autostart entry in step with the start-at-login setting. ConfigHome and
 * AutostartEntryPath locate the file, DesktopProgramPath finds the desktop program beside the
 * running one, and AutostartEntryText builds the entry with the kOwnMark line. ApplyStartAtLogin
 * reads any existing file first, so only a file carrying that line is replaced or removed.
 * AutostartProblemText turns a result into a message, and OfferStartAtLogin chains question, write
 * and settings save, storing the setting only after the entry is in place.
 */
#include "app/AutostartEntry.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/Document.h"
#include "os/AtomicFile.h"
#include "os/Folder.h"
#include "os/Paths.h"
#include "os/RegularFile.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {

namespace {

// The key that marks an entry as ours. Desktops keep keys they do not know when they edit an
// entry (a session tool that switches it off), so our entry stays recognisable.
constexpr std::string_view kOwnMark = "X-Zentrova-StartAtLogin=true";

std::string ConfigHome() {
    // Only an absolute XDG_CONFIG_HOME is taken; an empty or relative one falls through to HOME,
    // then to the password database's home folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return config;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    // Empty when no home is found at all, which AutostartEntryPath passes on and ApplyStartAtLogin
    // reports as ENOENT.
    return home && *home ? std::string(home) + "/.config" : std::string();
}

// One argument of Exec as the desktop entry format quotes it: in double quotes when it holds a
// reserved character, with ", `, $ and \ escaped inside; then % doubled for the field codes and
// \ doubled again for the value's own escapes.
std::string ExecArgument(std::string_view argument) {
    constexpr std::string_view kReserved = " \t\"'\\><~|&;$*?#()`";
    std::string quoted;
    // A path with no reserved character is used as is; one with a space, such as /opt/my
    // app/zentrova, is wrapped in double quotes.
    if (argument.find_first_of(kReserved) == std::string_view::npos) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // Second pass over the quoted text: for /x/a$b the first pass gives "/x/a\$b" and this pass
    // doubles the backslash to "/x/a\\$b", while a % becomes %%.
    std::string value;
    for (char c : quoted) {
        if (c == '%') value += '%';
        if (c == '\\') value += '\\';
        value += c;
    }
    return value;
}

AutostartResult Failed(int error, const std::string& path) {
    return {AutostartChange::Failed, path, os::FileErrorFromErrno(error, path)};
}

}  // namespace

std::string AutostartEntryPath() {
    const std::string config = ConfigHome();
    return config.empty() ? std::string() : config + "/autostart/zentrova.desktop";
}

std::string DesktopProgramPath() {
    const std::optional<std::string> self = os::ReadSymbolicLink("/proc/self/exe");
    if (!self) return {};
    // For /usr/bin/zentrova-cli this gives /usr/bin/zentrova; a link target with no '/' makes
    // rfind return npos, npos + 1 wraps to 0, and the result is the bare name.
    return self->substr(0, self->rfind('/') + 1) + "zentrova";
}

std::optional<std::string> AutostartEntryText(const std::string& program) {
    if (program.empty() || !text::IsValidUtf8(program)) return std::nullopt;
    for (unsigned char c : program) {
        // Any control character, a newline included, would break the entry's one-line Exec key, so
        // the path is refused instead.
        if (c < 0x20 || c == 0x7f) return std::nullopt;
    }
    std::string entry;
    entry += "[Desktop Entry]\n";
    entry += "Type=Application\n";
    entry += "Name=Zentrova\n";
    entry += "Comment=Mails your appointments at the times you choose\n";
    entry += "Exec=" + ExecArgument(program) + " " + std::string(kBackgroundFlag) + "\n";
    entry += "Icon=zentrova\n";
    entry += "Terminal=false\n";
    entry += "X-GNOME-Autostart-enabled=true\n";
    entry += std::string(kOwnMark) + "\n";
    return entry;
}

bool IsOwnAutostartEntry(std::string_view content) {
    std::size_t pos = 0;
    // Compares whole lines exactly, so a line with a trailing \r or spaces does not count; a last
    // line without a newline is still checked.
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        if (content.substr(pos, end - pos) == kOwnMark) return true;
        pos = end + 1;
    }
    return false;
}

AutostartResult ApplyStartAtLogin(bool on, const std::string& entryPath,
                                  const std::string& program) {
    if (entryPath.empty()) return Failed(ENOENT, entryPath);
    const os::FileResult<std::string> present = os::ReadFileContents(entryPath);
    // Only NotFound counts as absent; any other read error returns before anything is touched.
    const bool missing = !present && present.error().kind == os::FileErrorKind::NotFound;
    if (!present && !missing) {
        return {AutostartChange::Failed, entryPath, present.error()};
    }
    // Checked before on or off is looked at, so a foreign file is neither overwritten nor removed.
    if (present && !IsOwnAutostartEntry(present.value())) {
        return {AutostartChange::Foreign, entryPath, std::nullopt};
    }
    if (!on) {
        if (missing) return {AutostartChange::Unchanged, entryPath, std::nullopt};
        if (!os::RemoveFile(entryPath)) return Failed(errno, entryPath);
        return {AutostartChange::Removed, entryPath, std::nullopt};
    }
    const std::optional<std::string> entry = AutostartEntryText(program);
    // The error names the program path, since the program path is what could not go into the
    // entry.
    if (!entry) return Failed(EINVAL, program);
    if (!os::MakePrivateFolder(os::FolderOf(entryPath))) return Failed(errno, entryPath);
    // A file the desktop reads: written as any program's new file, through a link kept in place
    // (an entry kept with the user's other settings elsewhere).
    os::AtomicFile file(entryPath);
    // Short-circuits at the first failing step, and file.Error() reports that step's error.
    if (!file.Open() || !file.Write(*entry) || !file.Commit()) {
        return {AutostartChange::Failed, entryPath, file.Error()};
    }
    return {AutostartChange::Written, entryPath, std::nullopt};
}

AutostartResult ApplyStartAtLogin(bool on) {
    return ApplyStartAtLogin(on, AutostartEntryPath(), DesktopProgramPath());
}

std::string AutostartProblemText(bool on, const AutostartResult& result) {
    if (result.change == AutostartChange::Failed) {
        return (on ? "ログイン時に起動する設定を書き込めませんでした。"_sj
                   : "ログイン時に起動する設定を削除できませんでした。"_sj) +
               (result.error ? os::FileErrorText(*result.error) : std::string());
    }
    // Turning it off with a foreign file present gives empty text, so no message is shown.
    if (on && result.change == AutostartChange::Foreign) {
        return text::Format("%s は Zentrova が作成したものではないため、そのままにしました。"_sjf,
                            os::PathForDisplay(result.path).c_str());
    }
    return {};
}

std::string StartAtLoginQuestion() { return "ログイン時に Zentrova を自動的に起動しますか？"_sj; }

void OfferStartAtLogin(Document& doc, Prompts& prompts) {
    // An already stored setting of 1 skips the question altogether.
    if (doc.base.StartAtLogin == 1) return;
    if (!prompts.AskOkCancel(StartAtLoginQuestion(), Question::Plain)) return;
    const AutostartResult result = ApplyStartAtLogin(true);
    if (const std::string problem = AutostartProblemText(true, result); !problem.empty()) {
        prompts.ShowMessage(Severity::Warning, problem);
        return;
    }
    // Reached only when the entry was written, so a failure leaves the setting off and the offer
    // can be made again.
    doc.base.StartAtLogin = 1;
    doc.SaveSettings(SettingsSelection::Base);
}

}  // namespace zentrova
