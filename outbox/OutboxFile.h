#pragma once

#include <optional>
#include <string>

#include "outbox/Outbox.h"

// One outbox mail as a file: "$$$_Outbox_<id>.mail" in the work folder, CP932 lines of
// "Name=value" ending in CR LF, after a first line that names the format. In a value a
// backslash, CR and LF are written \\, \r and \n, so every value stays one line whatever it holds.
namespace zentrova::outbox {

// The file name of a mail, and the id a file name stands for (nothing for other files).
std::string FileName(uint32_t id);
std::optional<uint32_t> IdOfFileName(const std::string& name);

std::string Serialize(const OutboxMail& mail);
// Nothing when the text is not a whole outbox file (a foreign or damaged file).
std::optional<OutboxMail> Parse(const std::string& text);

}  // namespace zentrova::outbox
