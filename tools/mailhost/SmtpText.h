#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The texts of an SMTP conversation, apart from the connection that carries them: replies read
// line by line, the extensions a server offers, the message as DATA carries it, the login's
// answers.
namespace zentrova::mailhost {

// Server replies and library texts go into a one-line CP932 message: ASCII only, no controls.
std::string Printable(std::string_view s, std::size_t max = 200);

struct Reply {
    int code = 0;
    std::string text;                 // its last line, printable, for the error line
    std::vector<std::string> params;  // each line's text after the code (EHLO's extensions)
};

// A reply as its lines come: "250-..." goes on, "250 ..." (or a bare "250") ends it. A line
// without three digits and a separator is no reply.
class ReplyReader {
public:
    enum class State { More, Done, Bad };
    State Add(std::string_view line);
    const Reply& Result() const { return reply_; }

private:
    Reply reply_;
};

// What the server's EHLO reply offers of what the mail host uses.
struct Extensions {
    bool startTls = false;
    bool plain = false;
    bool login = false;
    bool cramMd5 = false;
    bool AnyLogin() const { return plain || login || cramMd5; }
};
Extensions ParseExtensions(const Reply& ehlo);

// The message as it goes after DATA: every line that starts with "." gets another in front
// (RFC 5321 4.5.2), the last line ends with CR LF, and "." on a line of its own ends it.
std::string DataPayload(std::string_view message);

// AUTH PLAIN's initial response (RFC 4616): base64 of "\0user\0password".
std::string PlainResponse(std::string_view user, std::string_view password);

// AUTH CRAM-MD5's answer (RFC 2195) to the server's base64 challenge: base64 of the user, a
// blank and the challenge's HMAC-MD5 keyed with the password in lower-case hex. Empty when the
// challenge is no base64.
std::string CramMd5Response(std::string_view user, std::string_view password,
                            std::string_view challenge);

}  // namespace zentrova::mailhost
