/*
 * Builds the full text of one outgoing message. ComposeMessage writes the header fields in a fixed
 * order: From, To, Cc and Subject get their values from HeaderText, while Date, Message-Id and the
 * MIME fields are made here. A blank line and the base64 body follow. Every field value ends in a
 * line feed, and AddField turns each line feed into the line end the caller asked for, so folded
 * continuation lines get the same ending as the rest of the message.
 */
#include "tools/mailhost/Message.h"

#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tools/mailhost/Base64.h"
#include "tools/mailhost/HeaderText.h"

namespace zentrova::mailhost {
namespace {

std::string DomainOf(const std::string& address) {
    std::size_t at = address.rfind('@');
    return at == std::string::npos || at + 1 == address.size() ? "localhost"
                                                               : address.substr(at + 1);
}

std::string Base36(std::uint64_t n) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string out;
    // The do-while writes "0" for zero, and each digit is prepended so the most significant comes
    // first: 71 gives "1Z" (1 × 36 + 35).
    do {
        out.insert(out.begin(), kDigits[n % 36]);
        n /= 36;
    } while (n != 0);
    return out;
}

// "<time.random@domain>": the time keeps identifiers of different seconds apart, 64 random bits
// those of the same second (two mails of one notification run, or two machines).
std::string MessageId(const std::string& from, std::time_t now) {
    std::uint64_t random = 0;
    // A short read is treated like an error, so a partly filled value is never used.
    if (getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No entropy source: the process and the clock's nanoseconds still tell this mail from
        // others.
        timespec t{};
        clock_gettime(CLOCK_REALTIME, &t);
        // The process id goes into the high 32 bits and the nanoseconds (below 10^9) into the low
        // bits, so the two parts barely overlap.
        random =
            (static_cast<std::uint64_t>(getpid()) << 32) ^ static_cast<std::uint64_t>(t.tv_nsec);
    }
    return "<" + Base36(static_cast<std::uint64_t>(now)) + "." + Base36(random) + "@" +
           DomainOf(from) + ">";
}

// One field: its name and the value from HeaderText, whose line feeds become the message's.
void AddField(std::string& out, const char* name, const std::string& value,
              std::string_view lineEnd) {
    out += name;
    out += ':';
    for (char c : value) {
        if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
}

}  // namespace

std::string DateValue(const std::tm& local) {
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // tm_gmtoff is in seconds east of UTC; the sign is printed apart from the magnitude, so -34200
    // gives 570 minutes and prints as "-0930".
    const long offsetMinutes = std::labs(local.tm_gmtoff) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                  kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12],
                  local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_gmtoff < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
    return text;
}

std::string ComposeMessage(const OutgoingMail& mail, LineEnds lineEnds) {
    const std::string_view end = lineEnds == LineEnds::Crlf ? "\r\n" : "\n";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    std::string out;
    // AddField writes no blank after the colon, so values built here start with one, as
    // HeaderText's values do.
    AddField(out, "Date", " " + DateValue(local) + "\n", end);
    AddField(out, "From", MailboxListValue("From", {mail.from}), end);
    AddField(out, "Subject", UnstructuredValue("Subject", mail.subject), end);
    if (!mail.to.empty()) AddField(out, "To", MailboxListValue("To", mail.to), end);
    if (!mail.cc.empty()) AddField(out, "Cc", MailboxListValue("Cc", mail.cc), end);
    // The same `now` as the Date field, so the identifier's time part and the Date name the same
    // second.
    AddField(out, "Message-Id", " " + MessageId(mail.from.address, now) + "\n", end);
    AddField(out, "MIME-Version", " 1.0\n", end);
    AddField(out, "Content-Type", " text/plain; charset=UTF-8\n", end);
    AddField(out, "Content-Transfer-Encoding", " base64\n", end);
    // The empty line that ends the header; everything after it is the body.
    out += end;
    out += Base64Lines(mail.body, end);
    return out;
}

}  // namespace zentrova::mailhost
