#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tools/mailhost/MailJob.h"

namespace zentrova::mailhost {

// Reads a mail script. Exactly the statement forms that the mail sender writes are accepted:
// the object's creation first, the From, To, Cc, Bcc, Subject and TextBody assignments, the
// configuration fields under the configuration namespace with their update, and Send last.
// Anything else fails with "SCRIPT(line, column) syntax error: ..." (shownPath as SCRIPT) and
// EX_DATAERR. Nothing a script says is ever run.
std::optional<MailJob> ReadMailScript(std::string_view script, const std::string& shownPath,
                                      Failure* failure);

}  // namespace zentrova::mailhost
