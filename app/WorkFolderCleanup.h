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

// Whether a file name in the work folder is one of ours that only a crash leaves behind.
bool IsTemporaryFileName(const std::string& name);
bool IsMailScriptName(const std::string& name);

}  // namespace zentrova
