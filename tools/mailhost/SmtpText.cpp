/*
 * Builds and parses the texts of an SMTP dialogue with no I/O of its own. ReplyReader gathers a
 * reply's lines into one Reply, which ParseExtensions reads for STARTTLS and the AUTH mechanisms.
 * DataPayload prepares the message body, and PlainResponse and CramMd5Response build the base64
 * answers for AUTH. Printable makes server text fit for a one-line error message.
 */
#include "tools/mailhost/SmtpText.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "script/ScriptSyntax.h"
#include "tools/mailhost/Base64.h"

namespace zentrova::mailhost {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The words of an extension line, split at blanks (AUTH's mechanisms).
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        // "  PLAIN LOGIN" gives "PLAIN" and "LOGIN"; leading, trailing and repeated blanks yield
        // no empty words.
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        // find_first_of gives npos for the last word, so min caps it at the rest of the line.
        const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
        words.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return words;
}

}  // namespace

std::string Printable(std::string_view s, std::size_t max) {
    std::string out;
    for (unsigned char c : s) {
        // Only the first line counts; every byte outside printable ASCII becomes '?', and the
        // result stops at max characters.
        if (c == '\r' || c == '\n') break;
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        if (out.size() >= max) break;
    }
    return out;
}

ReplyReader::State ReplyReader::Add(std::string_view line) {
    // "250", "250 OK" and "250-SIZE" qualify; "25" or "250x" does not.
    const bool coded = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) &&
                       IsDigit(line[2]) && (line.size() == 3 || line[3] == ' ' || line[3] == '-');
    if (!coded) {
        // A malformed line still sets text, so the error line can quote it.
        reply_.text = Printable(line);
        return State::Bad;
    }
    const int code = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
    // The code comes from the first line only; later lines only add parameters and replace text.
    if (reply_.params.empty()) reply_.code = code;
    reply_.text = Printable(line);
    // The text after "250-" or "250 "; a bare "250" adds an empty parameter, so every line has
    // one.
    reply_.params.emplace_back(line.size() > 4 ? line.substr(4) : std::string_view());
    return line.size() > 3 && line[3] == '-' ? State::More : State::Done;
}

Extensions ParseExtensions(const Reply& ehlo) {
    Extensions offered;
    // The first line greets; the others name one extension each.
    for (std::size_t i = 1; i < ehlo.params.size(); ++i) {
        const std::vector<std::string_view> words = Words(ehlo.params[i]);
        if (words.empty()) continue;
        std::string_view keyword = words[0];
        std::vector<std::string_view> mechanisms(words.begin() + 1, words.end());
        // Some servers still write the draft's "AUTH=PLAIN LOGIN".
        if (script::EqualsIgnoreCase(keyword.substr(0, 5), "AUTH=")) {
            mechanisms.insert(mechanisms.begin(), keyword.substr(5));
            keyword = "AUTH";
        }
        if (script::EqualsIgnoreCase(keyword, "STARTTLS")) offered.startTls = true;
        if (!script::EqualsIgnoreCase(keyword, "AUTH")) continue;
        for (std::string_view m : mechanisms) {
            // Flags are ORed across lines, so a server listing AUTH twice keeps every mechanism it
            // named.
            offered.plain = offered.plain || script::EqualsIgnoreCase(m, "PLAIN");
            offered.login = offered.login || script::EqualsIgnoreCase(m, "LOGIN");
            offered.cramMd5 = offered.cramMd5 || script::EqualsIgnoreCase(m, "CRAM-MD5");
        }
    }
    return offered;
}

std::string DataPayload(std::string_view message) {
    std::string out;
    // Room for an occasional doubled dot and the closing CR LF ".\r\n".
    out.reserve(message.size() + message.size() / 64 + 5);
    bool lineStart = true;
    for (char c : message) {
        // Dots are doubled only after LF or at the very start: "a\n.b" becomes "a\n..b\r\n.\r\n".
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // An empty message gets no CR LF and is sent as ".\r\n" alone.
    if (!out.empty() && !lineStart) out += "\r\n";
    out += ".\r\n";
    return out;
}

std::string PlainResponse(std::string_view user, std::string_view password) {
    std::string message;
    // The authorization identity before the first NUL is left empty.
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return Base64(message);
}

std::string CramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge) {
    // Three bytes per four base64 characters, plus one spare.
    std::string decoded((challenge.size() + 3) / 4 * 3 + 1, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()),
                                       reinterpret_cast<const unsigned char*>(challenge.data()),
                                       static_cast<int>(challenge.size()));
    // Anything but whole four-character groups is refused, and so is a decode error.
    if (length < 0 || challenge.size() % 4 != 0) return {};
    // EVP_DecodeBlock counts the padding's bytes too.
    std::size_t size = static_cast<std::size_t>(length);
    // "abc=" decodes to 3 bytes counted, one padding character makes it 2.
    for (std::size_t i = challenge.size(); i > 0 && challenge[i - 1] == '=' && size > 0; --i)
        --size;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!HMAC(EVP_md5(), password.data(), static_cast<int>(password.size()),
              reinterpret_cast<const unsigned char*>(decoded.data()), size, digest, &digestLength))
        return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string answer(user);
    answer += ' ';
    for (unsigned int i = 0; i < digestLength; ++i) {
        answer += kHex[digest[i] >> 4];
        answer += kHex[digest[i] & 15];
    }
    return Base64(answer);
}

}  // namespace zentrova::mailhost
