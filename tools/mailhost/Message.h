#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "tools/mailhost/Addresses.h"

namespace zentrova::mailhost {

// The message to send, in UTF-8. Bcc recipients are not part of it: they travel only in the
// envelope.
struct OutgoingMail {
    Mailbox from;
    std::vector<Mailbox> to;
    std::vector<Mailbox> cc;
    std::string subject;
    std::string body;  // CR LF line breaks
};

enum class LineEnds { Crlf, Lf };

// The MIME message: Date, From, Subject, To, Cc, Message-Id, then a text/plain UTF-8 body in
// base64 (its line breaks stay CR LF inside). Lines end as asked: CR LF for SMTP, LF for a local
// sendmail. The header fields come in the order and form that readers of the earlier messages
// already saw, so that filters written for them keep working.
std::string ComposeMessage(const OutgoingMail& mail, LineEnds lineEnds);

// The Date field's value (RFC 5322) for a local time with its offset (tm_gmtoff):
// "Fri, 06 Mar 2026 07:05:09 +0900". Names in English whatever the locale.
std::string DateValue(const std::tm& local);

}  // namespace zentrova::mailhost
