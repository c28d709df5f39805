#pragma once

#include <optional>
#include <string>
#include <vector>

#include "script/ScriptSyntax.h"
#include "tools/mailhost/MailJob.h"

// The two ways out: an SMTP server (the mail host's own client) and the local MTA's sendmail.
namespace zentrova::mailhost {

struct SmtpServer {
    std::string host;
    long port = 25;
    bool authenticate = false;
    std::string user;
    std::string password;
    std::string tlsFingerprint;  // normalized SHA-256 (64 hex digits) of a trusted certificate
    std::string caFile;          // native path of a CA file to trust instead of the system store
};

// Time limits, all below the sender's wait (script::kMailHostWaitSeconds) so that a dead server
// comes back as an error line. ZENTROVA_MAILHOST_TIMEOUT_SCALE (a factor between 0 and 1)
// shortens them for tests.
struct TimeLimits {
    long connectMs = 15'000;
    long totalMs = 45'000;  // the whole SMTP transfer, connection included, or sendmail's run
    long responseSeconds = 30;
    // A sendmail still running at totalMs gets SIGTERM, then SIGKILL, each with this long to end.
    static constexpr long kStopGraceMs = 1'000;
    // The longest a run can take. The SMTP side ends at totalMs (every wait, QUIT's reply
    // included, ends there); sendmail may take its graces.
    constexpr long WholeRunMs() const { return totalMs + 2 * kStopGraceMs; }
    static TimeLimits FromEnvironment();
};
static_assert(TimeLimits{}.WholeRunMs() < script::kMailHostWaitSeconds * 1000L,
              "the mail host must end before the sender stops waiting for it");

// Port 465 is TLS from the start; elsewhere STARTTLS is used whenever offered, and required
// when credentials would go to a host other than loopback. Certificates are checked only when
// credentials are sent: against the system store (or the chosen CA file, else the file
// ZENTROVA_MAILHOST_CAFILE names), or by the pinned fingerprint. The failure's first words name
// the step and the server's reply: "RCPT TO <a@b>: 550 ...".
std::optional<Failure> SendSmtp(const SmtpServer& server, const std::string& from,
                                const std::vector<std::string>& recipients,
                                const std::string& message, const TimeLimits& limits);

// Hands the message to $SENDMAIL (default /usr/sbin/sendmail) as "-oi -f FROM -- RCPT...",
// started without a shell. The recipients are named on the command line so that Bcc reaches
// the MTA without ever being a header of the message.
std::optional<Failure> SendWithSendmail(const std::string& from,
                                        const std::vector<std::string>& recipients,
                                        const std::string& message, const TimeLimits& limits);

// "localhost", 127.0.0.0/8 or ::1.
bool IsLoopbackHost(const std::string& host);

}  // namespace zentrova::mailhost
