#pragma once

#include <string>
#include <vector>

namespace zentrova {

// What an earlier run that was killed can leave in the work folder, and only that: temporary
// files of atomic writes (os::AtomicFile's, and the plainer names earlier versions used for the
// working copy and the backup), and mail scripts no running mail host uses any more, which may
// hold the SMTP password in the clear. Files that are not ours are never touched; temporary
// files are kept while an unfinished commit may still need them.
//
// Removes them from folder (a native path, as the setting holds it) and returns their names.
std::vector<std::string> RemoveCrashLeftovers(const std::string& folder);

// Why the work folder cannot be used, as CP932 text that names the folder and the fix, or
// nothing when it can. The work folder must be the user's alone: anyone else who may write into
// it can plant a mail that the user's notifier sends, or a link at one of our file names.
// A missing folder is made (mode 0700) first; with WhenMissing::Accept (a folder typed in the
// settings, which is used only from the next start) it is left missing and not refused.
enum class WhenMissing { Make, Accept };
std::string WorkFolderProblem(const std::string& folder, WhenMissing missing = WhenMissing::Make);

// Whether a file name in the work folder is one of ours that only a crash leaves behind.
bool IsTemporaryFileName(const std::string& name);
bool IsMailScriptName(const std::string& name);

}  // namespace zentrova
