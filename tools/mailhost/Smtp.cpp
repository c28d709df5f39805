#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sysexits.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "script/ScriptSyntax.h"
#include "text/Format.h"
#include "text/Literal.h"
#include "tools/mailhost/TlsTrust.h"
#include "tools/mailhost/Transport.h"

namespace zentrova::mailhost {
namespace {

// Server replies and library texts go into a one-line CP932 message: ASCII only, no controls.
std::string Printable(std::string_view s, std::size_t max = 200) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '\r' || c == '\n') break;
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
        if (out.size() >= max) break;
    }
    return out;
}

struct Upload {
    const std::string* data;
    std::size_t handed = 0;  // given to libcurl, which may still hold it in its buffer
};

// What the conversation said before it went wrong: the verb of the last command we sent (only
// the verb: an AUTH continuation line carries the credentials), the address of the last RCPT,
// and the server's last reply. curl says QUIT after a failure; its "221" reply is no cause, so
// nothing is taken in from there on.
struct Conversation {
    explicit Conversation(const Upload* u) : upload(u) {}
    const Upload* upload;
    std::string verb;
    std::string recipient;
    std::string reply;
    bool quitting = false;
    bool loginSent = false;
    bool finalReply = false;     // a reply came after the whole message had reached the socket
    std::size_t bodyOnWire = 0;  // bytes of the body the socket took (dot-stuffing adds some)
    // What reached the socket, not what libcurl was handed: it takes the whole of a short
    // message at once, before any of it has gone out.
    bool WholeBodyOnWire() const { return bodyOnWire >= upload->data->size(); }
};

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* c = static_cast<Conversation*>(user);
    std::string_view line(data, size);
    if (c->quitting) return 0;
    if (type == CURLINFO_DATA_OUT) {
        // libcurl tells of body bytes only after the socket has taken them.
        c->bodyOnWire += size;
    } else if (type == CURLINFO_HEADER_IN) {
        std::string reply = Printable(line);
        if (reply.empty()) return 0;
        c->reply = reply;
        if (c->verb == "DATA" && c->WholeBodyOnWire()) c->finalReply = true;
    } else if (type == CURLINFO_HEADER_OUT) {
        std::string_view verb = line.substr(0, line.find_first_of(" \r\n"));
        if (script::EqualsIgnoreCase(verb, "QUIT")) {
            c->quitting = true;
            return 0;
        }
        for (const char* known : {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA"}) {
            if (script::EqualsIgnoreCase(verb, known)) c->verb = known;
        }
        if (c->verb == "AUTH") c->loginSent = true;
        if (c->verb == "RCPT") {
            std::size_t open = line.find('<');
            std::size_t close = line.find('>', open);
            c->recipient = open == std::string_view::npos || close == std::string_view::npos
                               ? std::string()
                               : Printable(line.substr(open + 1, close - open - 1));
        }
    }
    return 0;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    std::size_t n = std::min(size * count, u->data->size() - u->handed);
    // libcurl's upload buffer is bytes with a length, never a C string.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(buffer, u->data->data() + u->handed, n);
    u->handed += n;
    return n;
}

// Runs after the greeting, STARTTLS and the login, before MAIL FROM. libcurl skips the login
// without a word when the server offers none; with credentials given that would send without
// the login the user asked for (and a mail test would pass that the next server fails).
struct LoginCheck {
    const Conversation* talk;
    bool wanted = false;
    bool missing = false;
};

int BeforeMail(void* user, char*, char*, int, int) {
    auto* check = static_cast<LoginCheck*>(user);
    check->missing = check->wanted && !check->talk->loginSent;
    return check->missing ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

bool IsUsableHost(const std::string& host) {
    if (host.empty()) return false;
    for (unsigned char c : host) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

// The three digits a reply starts with; 0 when there is none.
int ReplyCode(const std::string& reply) {
    if (reply.size() < 3) return 0;
    for (int i = 0; i < 3; ++i) {
        if (reply[i] < '0' || reply[i] > '9') return 0;
    }
    return std::stoi(reply.substr(0, 3));
}

// The step of the conversation that failed, as the first words of the error line.
std::string Step(const Conversation& talk, const std::string& where, bool implicitTls) {
    const std::string& v = talk.verb;
    if (v.empty()) return (implicitTls ? "TLS " : "connect ") + where;
    if (v == "EHLO" || v == "HELO" || v == "AUTH" || v == "DATA") return v;
    if (v == "STARTTLS") return "STARTTLS " + where;
    if (v == "MAIL") return "MAIL FROM";
    return "RCPT TO <" + talk.recipient + ">";
}

// A failing reply decides: 4xx is "try later" whatever the step; a 5xx says by its step what
// will never work.
Failure ByReply(const Conversation& talk, const std::string& step, int code) {
    int exitCode = EX_PROTOCOL;
    if (code < 500) {
        exitCode = EX_TEMPFAIL;
    } else if (talk.verb == "AUTH") {
        exitCode = EX_NOPERM;
    } else if (talk.verb == "RCPT") {
        exitCode = EX_NOUSER;
    } else if (talk.verb == "MAIL" || talk.verb == "DATA") {
        exitCode = EX_DATAERR;
    } else if (talk.verb.empty()) {
        exitCode = EX_UNAVAILABLE;  // the greeting: the server will not serve us
    }
    return {exitCode, step + ": " + talk.reply};
}

bool IsTlsError(CURLcode rc) {
    switch (rc) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_ENGINE_INITFAILED:
            return true;
        default:
            return false;
    }
}

Failure Describe(CURLcode rc, const std::string& where, bool implicitTls, const char* errorBuffer,
                 const Conversation& talk, const TlsTrust& trust, long osErrno,
                 const LoginCheck& login) {
    if (login.missing) {
        // Permanent: this server will not take the login the settings ask for.
        return {EX_UNAVAILABLE, "AUTH " + where + ": the server does not support authentication"};
    }
    const std::string detail = errorBuffer[0] ? Printable(errorBuffer) : curl_easy_strerror(rc);
    const std::string step = Step(talk, where, implicitTls);
    // The whole message reached the socket but no final reply came: the server may have it.
    // Not so when the end of it never went out (a send failed after the body: it can only have
    // been the end's), nor when the server reset the connection: its system resets when data
    // we sent, the end at least, was never read, as after a server that closed at "354". (Only
    // a reset from a middlebox after the server had read the end would be mistaken here.)
    const bool endNeverRead = rc == CURLE_SEND_ERROR || osErrno == ECONNRESET;
    if (talk.verb == "DATA" && talk.WholeBodyOnWire() && !endNeverRead && !talk.finalReply &&
        ReplyCode(talk.reply) == 354) {
        return {EX_IOERR,
                "DATA: " + "本文を送った後、SMTPサーバーの応答がありません (送信結果は不明): "_sj +
                    detail};
    }
    if (int code = ReplyCode(talk.reply); code >= 400) return ByReply(talk, step, code);
    if (rc == CURLE_LOGIN_DENIED) return {EX_NOPERM, step + ": " + detail};
    if (rc == CURLE_COULDNT_RESOLVE_HOST) {
        return {EX_NOHOST, step + ": " + "SMTPサーバーが見つかりません"_sj};
    }
    if (rc == CURLE_COULDNT_CONNECT) {
        return {EX_TEMPFAIL,
                step + ": " + (osErrno ? std::strerror(static_cast<int>(osErrno)) : detail)};
    }
    if (rc == CURLE_OPERATION_TIMEDOUT) {
        return {EX_TEMPFAIL, step + ": " + "SMTPサーバーが時間内に応答しません"_sj};
    }
    if (rc == CURLE_USE_SSL_FAILED) {
        return {
            EX_CONFIG,
            "STARTTLS " + where + ": " +
                "SMTPサーバーが暗号化 (STARTTLS) に対応していないため、パスワードを送りませんでした"_sj};
    }
    if (rc == CURLE_SSL_CACERT_BADFILE) {
        return {EX_CONFIG, step + ": " + "CA証明書ファイルを読めません: "_sj + detail};
    }
    if (IsTlsError(rc)) {
        // TLS comes before MAIL FROM: the message was certainly not taken.
        if (!trust.Fingerprint().empty()) {
            const std::string& why = trust.Problem().empty() ? detail : trust.Problem();
            // The fingerprint right after the step, so that no cut of the line loses it.
            return {EX_TEMPFAIL,
                    text::Format("%s: 証明書を確認できません SHA-256 %s (%s)"_sjf, step.c_str(),
                                 trust.Fingerprint().c_str(), Printable(why).c_str())};
        }
        return {EX_TEMPFAIL, step + ": " + "暗号化通信 (TLS) に失敗しました: "_sj + detail};
    }
    if (rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING) {
        return {EX_TEMPFAIL, step + ": " + "接続が切れました: "_sj + detail};
    }
    return {rc == CURLE_WEIRD_SERVER_REPLY ? EX_PROTOCOL : EX_UNAVAILABLE, step + ": " + detail};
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
    const bool ipv6 = server.host.find(':') != std::string::npos;
    const std::string hostPart = ipv6 ? "[" + server.host + "]" : server.host;
    const std::string where = hostPart + ":" + std::to_string(server.port);
    if (!IsUsableHost(server.host)) {
        return Failure{EX_CONFIG, "SMTPサーバー名に使えない文字があります"_sj};
    }
    const bool implicitTls = server.port == 465;
    const std::string url = (implicitTls ? "smtps://" : "smtp://") + where;

    CURL* curl = curl_easy_init();
    if (!curl) return Failure{EX_SOFTWARE, "通信ライブラリを初期化できません"_sj};
    char errorBuffer[CURL_ERROR_SIZE] = "";
    Upload upload{&message};
    Conversation talk(&upload);
    TlsTrust trust(server.host, server.tlsFingerprint);
    curl_slist* rcpt = nullptr;
    for (const auto& r : recipients) rcpt = curl_slist_append(rcpt, ("<" + r + ">").c_str());
    const std::string mailFrom = "<" + from + ">";

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &talk);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalMs);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, limits.responseSeconds);
    // Credentials never cross the network in the clear: away from loopback they need TLS.
    const bool requireTls = implicitTls || (server.authenticate && !IsLoopbackHost(server.host));
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(requireTls ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    // Without credentials an unverifiable certificate still encrypts rather than block the mail;
    // with them only a trusted server may see them.
    std::string caFile = server.caFile;
    if (const char* ca = std::getenv("ZENTROVA_MAILHOST_CAFILE"); caFile.empty() && ca && *ca)
        caFile = ca;
    if (!trust.Apply(curl, server.authenticate, caFile)) {
        curl_easy_cleanup(curl);
        curl_slist_free_all(rcpt);
        return Failure{EX_CONFIG,
                       "この通信ライブラリでは証明書のフィンガープリントを確認できません"_sj};
    }
    if (server.authenticate) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, server.user.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, server.password.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(message.size()));
    LoginCheck login{&talk, server.authenticate};
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, BeforeMail);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &login);

    CURLcode rc = curl_easy_perform(curl);
    long osErrno = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
    // libcurl says QUIT when the handle is cleaned up and waits for the reply with the reply
    // time limit alone, outside the whole-transfer limit: after a server that stopped answering
    // that doubles the wait, past the sender's. The outcome is known here; the server learns the
    // end from the closed connection.
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
        socket != CURL_SOCKET_BAD) {
        shutdown(socket, SHUT_RDWR);
    }
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return std::nullopt;
    return Describe(rc, where, implicitTls, errorBuffer, talk, trust, osErrno, login);
}

}  // namespace zentrova::mailhost
