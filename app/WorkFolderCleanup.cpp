#include "app/WorkFolderCleanup.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "mail/MailCtrl.h"
#include "os/AtomicFile.h"
#include "os/Folder.h"
#include "os/Paths.h"
#include "schedule/WorkFolderFiles.h"

namespace zentrova {
namespace {

// mkstemp's replacement for XXXXXX: six letters and digits.
bool IsTemporarySuffix(std::string_view s) {
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool IsTemporaryFileName(const std::string& name) {
    const std::string_view n(name);
    const std::string_view infix(os::AtomicFile::kTempInfix);
    const std::size_t at = n.rfind(infix);
    if (at != std::string_view::npos && at > 0 && IsTemporarySuffix(n.substr(at + infix.size())))
        return true;
    // Before the infix, temporary files were the target's name, a full stop and the suffix.
    for (std::string_view target : {schedule::kTable, schedule::kSentState, schedule::kBackup}) {
        if (n.size() == target.size() + 7 && StartsWith(n, target) && n[target.size()] == '.' &&
            IsTemporarySuffix(n.substr(target.size() + 1)))
            return true;
    }
    return false;
}

bool IsMailScriptName(const std::string& name) {
    const std::string_view n(name);
    const std::string_view ext(CMailCtrl::kScriptExtension);
    return StartsWith(n, CMailCtrl::kScriptPrefix) && n.size() > ext.size() &&
           n.substr(n.size() - ext.size()) == ext;
}

std::vector<std::string> RemoveCrashLeftovers(const std::string& folder) {
    std::vector<std::string> removed;
    const auto names = os::RegularFilesIn(folder);
    if (!names) return removed;
    // A commit record that is still there names temporary files that its completion needs.
    const bool commitPending =
        std::find(names->begin(), names->end(), schedule::kCommitRecord) != names->end();
    for (const std::string& name : *names) {
        // Built as the sender builds a script's path, so that a mail host's argument matches.
        const std::string path = os::JoinPath(folder, name).value_or(folder + "/" + name);
        const bool leftover = (!commitPending && IsTemporaryFileName(name)) ||
                              (IsMailScriptName(name) && !os::AnyProcessHasArgument(path));
        if (leftover && os::RemoveFile(path)) removed.push_back(name);
    }
    std::sort(removed.begin(), removed.end());
    return removed;
}

}  // namespace zentrova
