/*
 * Decides whether the work folder can be used and clears what a killed run left in it.
 * WorkFolderProblem first checks the folder with stat, then lets os::PreparePrivateFolder create
 * or vet it, and turns each refusal into CP932 text that names the fix. RemoveCrashLeftovers lists
 * the folder's regular files and removes those that IsTemporaryFileName or IsMailScriptName
 * recognises, but only after a check that they are no longer in use. It returns the removed names
 * sorted.
 */
#include "app/WorkFolderCleanup.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "mail/MailSender.h"
#include "os/AtomicFile.h"
#include "os/Folder.h"
#include "os/Paths.h"
#include "schedule/WorkFolderFiles.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

// mkstemp's replacement for XXXXXX: six letters and digits.
bool IsTemporarySuffix(std::string_view s) {
    // The char goes through unsigned char because isalnum is undefined for negative values, which
    // CP932 bytes can have.
    return s.size() == 6 && std::all_of(s.begin(), s.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) != 0;
           });
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string WorkFolderProblem(const std::string& folder, WhenMissing missing) {
    struct stat st {};
    // With Accept, only a stat failure that reports ENOENT leaves the folder unrefused; any other
    // stat error goes on to PreparePrivateFolder.
    if (missing == WhenMissing::Accept && stat(folder.c_str(), &st) != 0 && errno == ENOENT)
        return {};
    int error = 0;
    const std::string shown = os::PathForDisplay(folder);
    switch (os::PreparePrivateFolder(folder, &error)) {
        case os::FolderRefusal::None:
            return {};
        case os::FolderRefusal::CannotCreate:
            return text::Format(
                "作業用フォルダ %s を作成できません(%s)。基本設定で作業用フォルダを指定してください。"_sjf,
                shown.c_str(), std::strerror(error));
        case os::FolderRefusal::NotAFolder:
            return text::Format(
                "作業用フォルダ %s はフォルダではありません。基本設定で作業用フォルダを指定してください。"_sjf,
                shown.c_str());
        case os::FolderRefusal::NotOwned:
            return text::Format(
                "作業用フォルダ %s は他のユーザーのフォルダです。基本設定で自分だけのフォルダを指定してください。"_sjf,
                shown.c_str());
        // This breaks out of the switch so that its message is the return below the switch.
        case os::FolderRefusal::WritableByOthers:
            break;
    }
    return text::Format(
        "作業用フォルダ %s は他のユーザーも書き込めるため使用しません。chmod 700 %s で自分だけのフォルダにするか、基本設定で別のフォルダを指定してください。"_sjf,
        shown.c_str(), shown.c_str());
}

bool IsTemporaryFileName(const std::string& name) {
    const std::string_view n(name);
    const std::string_view infix(os::AtomicFile::kTempInfix);
    // rfind takes the last infix. at > 0 requires a non-empty name before it, so a name that
    // starts with the infix never matches.
    const std::size_t at = n.rfind(infix);
    if (at != std::string_view::npos && at > 0 && IsTemporarySuffix(n.substr(at + infix.size())))
        return true;
    // Before the infix, temporary files were the target's name, a full stop and the suffix.
    for (std::string_view target : {schedule::kTable, schedule::kSentState, schedule::kBackup}) {
        // The older form is the target, a full stop and six characters, hence the size plus 7; a
        // 5-character target gives a 12-character name.
        if (n.size() == target.size() + 7 && StartsWith(n, target) && n[target.size()] == '.' &&
            IsTemporarySuffix(n.substr(target.size() + 1)))
            return true;
    }
    return false;
}

bool IsMailScriptName(const std::string& name) {
    const std::string_view n(name);
    const std::string_view ext(MailSender::kScriptExtension);
    return StartsWith(n, MailSender::kScriptPrefix) && n.size() > ext.size() &&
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
        // A temporary file goes only when no running save holds it (os::RemoveStaleTemporary).
        const bool removedTemporary =
            !commitPending && IsTemporaryFileName(name) && os::RemoveStaleTemporary(path);
        const bool removedScript =
            IsMailScriptName(name) && !os::AnyProcessHasArgument(path) && os::RemoveFile(path);
        if (removedTemporary || removedScript) removed.push_back(name);
    }
    // Sorting makes the returned order independent of the order in which the folder listed the
    // files.
    std::sort(removed.begin(), removed.end());
    return removed;
}

}  // namespace zentrova
