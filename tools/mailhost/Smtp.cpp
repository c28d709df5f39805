#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sysexits.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Transport.h"
#include "script/ScriptSyntax.h"
#include "text/Format.h"
#include "text/Literal.h"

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

// What the conversation last said: the last reply line, and the verb of the last command we
// sent (only the verb: an AUTH continuation line carries the credentials).
struct Conversation {
    std::string lastReply;
    std::string lastVerb;
};

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* c = static_cast<Conversation*>(user);
    std::string_view line(data, size);
    if (type == CURLINFO_HEADER_IN) {
        std::string reply = Printable(line);
        if (!reply.empty()) c->lastReply = reply;
    } else if (type == CURLINFO_HEADER_OUT) {
        std::string_view verb = line.substr(0, line.find_first_of(" \r\n"));
        for (const char* known :
             {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA", "QUIT"}) {
            if (mail::EqualsIgnoreCase(verb, known)) c->lastVerb = known;
        }
    }
    return 0;
}

struct Upload {
    const std::string* data;
    std::size_t sent = 0;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
    auto* u = static_cast<Upload*>(user);
    std::size_t n = std::min(size * count, u->data->size() - u->sent);
    // libcurl's upload buffer is bytes with a length, never a C string.
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
    std::memcpy(buffer, u->data->data() + u->sent, n);
    u->sent += n;
    return n;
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

// The reply-code class decides between "try later" and "will never work".
int ByReply(long code, int permanent) {
    return code >= 400 && code < 500 ? EX_TEMPFAIL : permanent;
}

Failure Describe(CURLcode rc, const std::string& where, const char* errorBuffer,
                 const Conversation& talk, long replyCode, long osErrno) {
    std::string detail = errorBuffer[0] ? Printable(errorBuffer) : curl_easy_strerror(rc);
    const char* reply = talk.lastReply.c_str();
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return {EX_NOHOST,
                    text::Format("SMTPサーバーが見つかりません (%s)"_sj.c_str(), where.c_str())};
        case CURLE_COULDNT_CONNECT:
            return {
                EX_TEMPFAIL,
                text::Format("SMTPサーバーに接続できません (%s): %s"_sj.c_str(), where.c_str(),
                             osErrno ? std::strerror(static_cast<int>(osErrno)) : detail.c_str())};
        case CURLE_OPERATION_TIMEDOUT:
            return {EX_TEMPFAIL, text::Format("SMTPサーバーが時間内に応答しません (%s)"_sj.c_str(),
                                              where.c_str())};
        case CURLE_LOGIN_DENIED:
            return {EX_NOPERM,
                    text::Format("SMTPサーバーがログインを拒否しました (%s): %s"_sj.c_str(),
                                 where.c_str(), *reply ? reply : detail.c_str())};
        case CURLE_USE_SSL_FAILED:
            return {
                EX_CONFIG,
                text::Format(
                    "SMTPサーバー (%s) が暗号化 (STARTTLS) に対応していないため、パスワードを送りませんでした"_sj
                        .c_str(),
                    where.c_str())};
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_ENGINE_INITFAILED:
            return {
                EX_UNAVAILABLE,
                text::Format("SMTPサーバーとの暗号化通信 (TLS) に失敗しました (%s): %s"_sj.c_str(),
                             where.c_str(), detail.c_str())};
        default:
            break;
    }
    if (replyCode >= 400) {
        if (talk.lastVerb == "AUTH") {
            return {ByReply(replyCode, EX_NOPERM),
                    text::Format("SMTPサーバーがログインを拒否しました (%s): %s"_sj.c_str(),
                                 where.c_str(), reply)};
        }
        if (talk.lastVerb == "RCPT") {
            return {ByReply(replyCode, EX_NOUSER),
                    text::Format("宛先がSMTPサーバーに拒否されました: %s"_sj.c_str(), reply)};
        }
        if (talk.lastVerb == "MAIL") {
            return {
                ByReply(replyCode, EX_DATAERR),
                text::Format("差出人アドレスがSMTPサーバーに拒否されました: %s"_sj.c_str(), reply)};
        }
        if (talk.lastVerb == "DATA") {
            return {
                ByReply(replyCode, EX_DATAERR),
                text::Format("SMTPサーバーがメールを受け付けませんでした: %s"_sj.c_str(), reply)};
        }
        return {ByReply(replyCode, EX_PROTOCOL),
                text::Format("SMTPサーバーがエラーを返しました (%s): %s"_sj.c_str(), where.c_str(),
                             reply)};
    }
    int code = (rc == CURLE_SEND_ERROR || rc == CURLE_RECV_ERROR || rc == CURLE_GOT_NOTHING)
                   ? EX_TEMPFAIL
               : rc == CURLE_WEIRD_SERVER_REPLY ? EX_PROTOCOL
                                                : EX_UNAVAILABLE;
    return {code, text::Format("SMTPサーバーとの通信に失敗しました (%s): %s"_sj.c_str(),
                               where.c_str(), detail.c_str())};
}

}  // namespace

bool IsLoopbackHost(const std::string& host) {
    if (mail::EqualsIgnoreCase(host, "localhost") || mail::EqualsIgnoreCase(host, "localhost."))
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
    Conversation talk;
    Upload upload{&message};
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
    if (const char* ca = std::getenv("ZENTROVA_MAILHOST_CAFILE"); ca && *ca) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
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

    CURLcode rc = curl_easy_perform(curl);
    long replyCode = 0;
    long osErrno = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &replyCode);
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return std::nullopt;
    return Describe(rc, where, errorBuffer, talk, replyCode, osErrno);
}

}  // namespace zentrova::mailhost
