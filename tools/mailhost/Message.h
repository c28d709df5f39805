#pragma once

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

// The MIME message: encoded From name and Subject, Date, Message-ID, a text/plain UTF-8 body in
// base64 (its line breaks stay CR LF inside). Lines end as asked: CR LF for SMTP, LF for a local
// sendmail. Call InitMime() once first.
std::string ComposeMessage(const OutgoingMail& mail, LineEnds lineEnds);

void InitMime();
void ShutdownMime();

}  // namespace zentrova::mailhost
