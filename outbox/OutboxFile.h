#pragma once

#include <optional>
#include <string>

#include "os/FileError.h"
#include "outbox/Outbox.h"

// One outbox mail as a file: "$$$_Outbox_<id>.mail" in the work folder, CP932 lines of
// "Name=value" ending in CR LF, after a first line that names the format. In a value a
// backslash, CR and LF are written \\, \r and \n, so every value stays one line whatever it holds.
namespace zentrova::outbox {

// The file name of a mail, and the id a file name stands for (nothing for other files).
std::string FileName(uint32_t id);
std::optional<uint32_t> IdOfFileName(const std::string& name);

// Reading and writing a mail's file, one of the program's own files (os::OpenOwnFile): never
// through a symbolic link, never another user's file. A file that is there but cannot be read
// gives its reason, never "no mail".
os::FileResult<std::string> ReadMailFile(const std::string& folder, uint32_t id);
// The file written whole and in place, or why not (when the system said).
os::FileStatus WriteMailFile(const std::string& folder, const OutboxMail& mail);

std::string Serialize(const OutboxMail& mail);
// Nothing when the text is not a whole outbox file (a foreign or damaged file).
std::optional<OutboxMail> Parse(const std::string& text);

}  // namespace zentrova::outbox
