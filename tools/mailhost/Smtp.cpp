#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "os/Paths.h"
#include "script/ScriptSyntax.h"
#include "text/Format.h"
#include "text/Literal.h"
#include "tools/mailhost/Base64.h"
#include "tools/mailhost/SmtpConnection.h"
#include "tools/mailhost/SmtpText.h"
#include "tools/mailhost/TlsTrust.h"
#include "tools/mailhost/Transport.h"

namespace zentrova::mailhost {
namespace {

using Clock = std::chrono::steady_clock;

bool IsUsableHost(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// The name this machine gives itself in EHLO; "localhost" when it has none a server would take.
std::string OwnName() {
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0 || !IsUsableHost(name) ||
        std::strchr(name, ':') != nullptr)
        return "localhost";
    return name;
}

struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};

// One SMTP transaction and how it failed: the step it had reached (the verb of the last command
// sent: only the verb, an AUTH continuation line carries the credentials), the address of the
// last RCPT, and the server's last reply, from which the error line and its exit code follow.
class Conversation {
public:
    Conversation(const SmtpServer& server, const TimeLimits& limits)
        : server_(server),
          limits_(limits),
          where_(
              (server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host) +
              ":" + std::to_string(server.port)),
          implicitTls_(server.port == 465),
          trust_(server.host, server.tlsFingerprint),
          start_(Clock::now()) {}

    std::optional<Failure> Run(const std::string& from, const std::vector<std::string>& recipients,
                               const std::string& message);

private:
    Deadline Total() const { return start_ + std::chrono::milliseconds(limits_.totalMs); }
    Deadline ForReply() const {
        return std::min(Total(), Clock::now() + std::chrono::seconds(limits_.responseSeconds));
    }
    std::string Step() const;
    Failure ByReply() const;
    Failure Lost(const IoStatus& status) const;
    std::optional<Failure> Command(const char* verb, const std::string& line, int expectedClass);
    std::optional<Failure> Read(int expectedClass, bool afterEnd = false);
    std::optional<Failure> Hello();
    std::optional<Failure> SecureAndHello();
    std::optional<Failure> StartTls();
    std::optional<Failure> LogIn();

    const SmtpServer& server_;
    const TimeLimits& limits_;
    const std::string where_;
    const bool implicitTls_;
    TlsTrust trust_;
    const Clock::time_point start_;
    SmtpConnection connection_;
    std::string verb_;
    std::string recipient_;
    Reply reply_;
    bool replied_ = false;  // the last failure was the server's reply, not a lost connection
    Extensions extensions_;
};

// The step of the conversation that failed, as the first words of the error line.
std::string Conversation::Step() const {
    const std::string& v = verb_;
    if (v.empty()) return (implicitTls_ ? "TLS " : "connect ") + where_;
    if (v == "EHLO" || v == "HELO" || v == "AUTH" || v == "DATA") return v;
    if (v == "STARTTLS") return "STARTTLS " + where_;
    if (v == "MAIL") return "MAIL FROM";
    return "RCPT TO <" + recipient_ + ">";
}

// A failing reply decides: 4xx is "try later" whatever the step; a 5xx says by its step what
// will never work.
Failure Conversation::ByReply() const {
    int exitCode = EX_PROTOCOL;
    if (reply_.code >= 400 && reply_.code < 500) {
        exitCode = EX_TEMPFAIL;
    } else if (reply_.code < 500 || reply_.code > 599) {
        exitCode = EX_PROTOCOL;  // a reply that makes no sense at this step
    } else if (verb_ == "AUTH") {
        exitCode = EX_NOPERM;
    } else if (verb_ == "RCPT") {
        exitCode = EX_NOUSER;
    } else if (verb_ == "MAIL" || verb_ == "DATA") {
        exitCode = EX_DATAERR;
    } else if (verb_.empty()) {
        exitCode = EX_UNAVAILABLE;  // the greeting: the server will not serve us
    }
    return {exitCode, Step() + ": " + reply_.text};
}

// No reply, or no usable one, before the end of the message: it was certainly not taken.
Failure Conversation::Lost(const IoStatus& status) const {
    const std::string step = Step();
    switch (status.kind) {
        case IoStatus::Kind::NotFound:
            return {EX_NOHOST, step + ": " + "SMTPサーバーが見つかりません"_sj};
        case IoStatus::Kind::TimedOut:
            return {EX_TEMPFAIL, step + ": " + "SMTPサーバーが時間内に応答しません"_sj};
        case IoStatus::Kind::BadReply:
            return {EX_PROTOCOL, step + ": " + Printable(status.detail)};
        case IoStatus::Kind::Tls:
            // TLS comes before MAIL FROM: the message was certainly not taken.
            if (!trust_.Fingerprint().empty()) {
                const std::string& why =
                    trust_.Problem().empty() ? status.detail : trust_.Problem();
                // The fingerprint right after the step, so that no cut of the line loses it.
                return {EX_TEMPFAIL,
                        text::Format("%s: 証明書を確認できません SHA-256 %s (%s)"_sjf, step.c_str(),
                                     trust_.Fingerprint().c_str(), Printable(why).c_str())};
            }
            return {EX_TEMPFAIL, step + ": " + "暗号化通信 (TLS) に失敗しました: "_sj +
                                     Printable(status.detail)};
        default:
            return {EX_TEMPFAIL, step + ": " + "接続が切れました: "_sj + Printable(status.detail)};
    }
}

// Reads a whole reply; a failure when it is missing, unreadable or not of the class expected
// (2 for 2xx, 3 for 3xx). afterEnd: the reply to the end of the message.
std::optional<Failure> Conversation::Read(int expectedClass, bool afterEnd) {
    ReplyReader reader;
    ReplyReader::State state = ReplyReader::State::More;
    const Deadline deadline = ForReply();
    replied_ = false;
    while (state == ReplyReader::State::More) {
        std::string line;
        IoStatus status = connection_.ReadLine(&line, deadline);
        // The whole message, its end included, is on the wire and no reply came: the server may
        // have it. Not so after a reset: the server's system resets when data it was sent, the
        // end at least, was never read, as after a server that closed at "354". (Only a reset
        // from a middlebox after the server had read the end would be mistaken here.)
        const bool reset = status.kind == IoStatus::Kind::Failed && status.error == ECONNRESET;
        if (afterEnd && !status.Ok() && !reset && status.kind != IoStatus::Kind::BadReply) {
            const std::string detail = status.kind == IoStatus::Kind::TimedOut
                                           ? "SMTPサーバーが時間内に応答しません"_sj
                                           : Printable(status.detail);
            return Failure{
                EX_IOERR,
                "DATA: " + "本文を送った後、SMTPサーバーの応答がありません (送信結果は不明): "_sj +
                    detail};
        }
        if (!status.Ok()) return Lost(status);
        state = reader.Add(line);
    }
    reply_ = reader.Result();
    replied_ = true;
    if (state == ReplyReader::State::Bad)
        return Failure{EX_PROTOCOL, Step() + ": " + "unexpected reply: " + reply_.text};
    if (reply_.code / 100 != expectedClass) return ByReply();
    return std::nullopt;
}

// Sends one command line and reads its reply. verb names the step; nullptr keeps the step
// (the lines of a login after its AUTH).
std::optional<Failure> Conversation::Command(const char* verb, const std::string& line,
                                             int expectedClass) {
    if (verb) verb_ = verb;
    replied_ = false;
    if (IoStatus status = connection_.Send(line + "\r\n", Total()); !status.Ok())
        return Lost(status);
    return Read(expectedClass);
}

// EHLO, or HELO for a server that knows no EHLO (and then offers no extension).
std::optional<Failure> Conversation::Hello() {
    const std::string name = OwnName();
    auto failed = Command("EHLO", "EHLO " + name, 2);
    if (failed && replied_ && reply_.code >= 500 && reply_.code <= 599) {
        extensions_ = {};
        return Command("HELO", "HELO " + name, 2);
    }
    if (!failed) extensions_ = ParseExtensions(reply_);
    return failed;
}

std::optional<Failure> Conversation::StartTls() {
    // OpenSSL is set up here, on the first use: a message sent in the clear never pays for it.
    const std::unique_ptr<SSL_CTX, ContextFree> context(SSL_CTX_new(TLS_client_method()));
    if (!context) return Failure{EX_SOFTWARE, "通信ライブラリを初期化できません"_sj};
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // Without credentials an unverifiable certificate still encrypts rather than block the mail;
    // with them only a trusted server may see them.
    const bool verify = server_.authenticate;
    if (verify) {
        std::string caFile = server_.caFile;
        if (const char* ca = std::getenv("ZENTROVA_MAILHOST_CAFILE"); caFile.empty() && ca && *ca)
            caFile = ca;
        const bool loaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(context.get()) == 1
                                           : SSL_CTX_load_verify_locations(
                                                 context.get(), caFile.c_str(), nullptr) == 1;
        if (!loaded && !caFile.empty()) {
            return Failure{EX_CONFIG, Step() + ": " + "CA証明書ファイルを読めません: "_sj +
                                          Printable(os::PathForDisplay(caFile))};
        }
    }
    trust_.ApplyTo(context.get(), verify);
    if (IoStatus status = connection_.StartTls(context.get(), server_.host, ForReply());
        !status.Ok())
        return Lost(status);
    return std::nullopt;
}

// STARTTLS whenever offered, then EHLO again over it. Credentials never cross the network in the
// clear: away from loopback they need TLS.
std::optional<Failure> Conversation::SecureAndHello() {
    if (auto failed = Hello()) return failed;
    if (implicitTls_) return std::nullopt;
    const bool required = server_.authenticate && !IsLoopbackHost(server_.host);
    if (extensions_.startTls) {
        auto refused = Command("STARTTLS", "STARTTLS", 2);
        if (!refused) {
            if (auto failed = StartTls()) return failed;
            return Hello();
        }
        // A server that offers STARTTLS and then refuses it: without credentials the mail still
        // goes, in the clear.
        if (required || !replied_) return refused;
        return std::nullopt;
    }
    if (required) {
        return Failure{
            EX_CONFIG,
            "STARTTLS " + where_ + ": " +
                "SMTPサーバーが暗号化 (STARTTLS) に対応していないため、パスワードを送りませんでした"_sj};
    }
    return std::nullopt;
}

// PLAIN, else LOGIN, else CRAM-MD5: the first two are what every server offers, over TLS or on
// loopback, where CRAM-MD5's hash adds nothing.
std::optional<Failure> Conversation::LogIn() {
    if (!extensions_.AnyLogin()) {
        // Permanent: this server will not take the login the settings ask for. Sending without
        // it would pass a mail test that the next server fails.
        return Failure{EX_UNAVAILABLE,
                       "AUTH " + where_ + ": the server does not support authentication"};
    }
    const std::string& user = server_.user;
    const std::string& password = server_.password;
    if (extensions_.plain) return Command("AUTH", "AUTH PLAIN " + PlainResponse(user, password), 2);
    if (extensions_.login) {
        if (auto failed = Command("AUTH", "AUTH LOGIN", 3)) return failed;
        if (auto failed = Command(nullptr, Base64(user), 3)) return failed;
        return Command(nullptr, Base64(password), 2);
    }
    if (auto failed = Command("AUTH", "AUTH CRAM-MD5", 3)) return failed;
    const std::string challenge = reply_.params.empty() ? std::string() : reply_.params.back();
    const std::string answer = CramMd5Response(user, password, challenge);
    if (answer.empty()) {
        return Failure{EX_PROTOCOL, Step() + ": " + "unexpected reply: " + reply_.text};
    }
    return Command(nullptr, answer, 2);
}

std::optional<Failure> Conversation::Run(const std::string& from,
                                         const std::vector<std::string>& recipients,
                                         const std::string& message) {
    const Deadline connectBy =
        std::min(Total(), start_ + std::chrono::milliseconds(limits_.connectMs));
    if (IoStatus status = connection_.Open(server_.host, server_.port, connectBy); !status.Ok()) {
        if (status.kind == IoStatus::Kind::Failed)
            return Failure{EX_TEMPFAIL, Step() + ": " + status.detail};
        return Lost(status);
    }
    if (implicitTls_) {
        if (auto failed = StartTls()) return failed;
    }
    if (auto failed = Read(2)) return failed;  // the greeting
    if (auto failed = SecureAndHello()) return failed;
    if (server_.authenticate) {
        if (auto failed = LogIn()) return failed;
    }
    if (auto failed = Command("MAIL", "MAIL FROM:<" + from + ">", 2)) return failed;
    for (const std::string& r : recipients) {
        recipient_ = Printable(r);
        if (auto failed = Command("RCPT", "RCPT TO:<" + r + ">", 2)) return failed;
    }
    if (auto failed = Command("DATA", "DATA", 3)) return failed;
    // A send that fails leaves the end of the message unsent: the server cannot have taken it.
    if (IoStatus status = connection_.Send(DataPayload(message), Total()); !status.Ok())
        return Lost(status);
    if (auto failed = Read(2, true)) return failed;
    // Said only now that the message is taken: after a failure the connection is simply closed,
    // as waiting for QUIT's reply from a server that has stopped answering would outlast the
    // time limit.
    if (connection_.Send("QUIT\r\n", Total()).Ok()) {
        std::string line;
        (void)connection_.ReadLine(&line, ForReply());
    }
    return std::nullopt;
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
    if (script::EqualsIgnoreCase(host, "localhost") || script::EqualsIgnoreCase(host, "localhost."))
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

TimeLimits TimeLimits::FromEnvironment() {
    TimeLimits limits;
    const char* env = std::getenv("ZENTROVA_MAILHOST_TIMEOUT_SCALE");
    double scale = env ? std::strtod(env, nullptr) : 1.0;
    // Only ever shorter: the limits must stay below the sender's one-minute wait.
    if (scale > 0.0 && scale < 1.0) {
        const auto scaled = [scale](long value) {
            return std::max(1L, static_cast<long>(static_cast<double>(value) * scale));
        };
        limits.connectMs = scaled(limits.connectMs);
        limits.totalMs = scaled(limits.totalMs);
        limits.responseSeconds = scaled(limits.responseSeconds);
    }
    return limits;
}

std::optional<Failure> SendSmtp(const SmtpServer& server, const std::string& from,
                                const std::vector<std::string>& recipients,
                                const std::string& message, const TimeLimits& limits) {
    if (!IsUsableHost(server.host)) {
        return Failure{EX_CONFIG, "SMTPサーバー名に使えない文字があります"_sj};
    }
    Conversation talk(server, limits);
    return talk.Run(from, recipients, message);
}

}  // namespace zentrova::mailhost
