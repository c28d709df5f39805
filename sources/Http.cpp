/*
 * Sends calendar HTTP requests through libcurl one hop at a time. Send calls SendOnce in a loop
 * and checks each redirect itself: no step from https to http, credentials dropped when the host
 * changes, and 303 turned into a GET. Before libcurl runs, SendOnce refuses bad schemes and
 * plain-http credentials to other machines, and it cuts the time-out to what is left of the budget
 * set by StartBudget. Body and headers arrive through the Collector callbacks, which stop at the
 * size limit, and certificates are checked by a TlsTrust hooked into the OpenSSL context. The free
 * URL helpers and CheckTrust are used here and by callers.
 */
#include "sources/Http.h"

#include <arpa/inet.h>
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>

#include "os/FileDescriptor.h"
#include "os/FileError.h"
#include "os/RegularFile.h"
#include "sources/CurlLibrary.h"
#include "text/Literal.h"
#include "tools/mailhost/TlsTrust.h"

namespace zentrova::sources {
namespace {

// Each byte goes through unsigned char before tolower, because passing a negative char value
// (bytes above 127) to tolower is undefined behaviour.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Header lines from libcurl end in "\r\n", so CR and LF are trimmed at the back only. For example,
// " \"abc\"\r\n" becomes "\"abc\"".
std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

// State shared by both callbacks of one transfer: the response being filled, its byte limit,
// whether that limit stopped the transfer, and the raw Location header for when curl gives no
// redirect URL.
struct Collector {
    HttpResponse* response;
    std::size_t limit;
    bool tooLarge = false;
    std::string location;
};

// Each call brings size*count bytes. The whole chunk is refused when it would pass the limit (with
// 10 MiB allowed, 100 bytes short and 4096 arriving, nothing is appended), so the body never
// exceeds limit.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* self) {
    auto* c = static_cast<Collector*>(self);
    const std::size_t n = size * count;
    if (c->response->body.size() + n > c->limit) {
        c->tooLarge = true;
        return 0;  // libcurl ends the transfer with CURLE_WRITE_ERROR
    }
    c->response->body.append(data, n);
    return n;
}

// Called once per header line, status lines included. Names are compared lower-cased because HTTP
// header names are case-insensitive. The blank line that ends the headers has no colon and is
// ignored.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto* c = static_cast<Collector*>(self);
    const std::size_t n = size * count;
    const std::string_view line(data, n);
    const std::size_t colon = line.find(':');
    if (line.starts_with("HTTP/")) {
        // A new answer (after a 100 Continue, say): what an earlier one said does not hold.
        c->response->etag.clear();
        c->response->lastModified.clear();
        c->location.clear();
    } else if (colon != std::string_view::npos) {
        const std::string name = Lower(std::string(line.substr(0, colon)));
        const std::string value = Trim(line.substr(colon + 1));
        if (name == "etag") c->response->etag = value;
        if (name == "last-modified") c->response->lastModified = value;
        if (name == "location") c->location = value;
    }
    return n;
}

// These release handles through the same function table that made them, so each early return in
// SendOnce frees the handle and the header list.
struct CurlDeleter {
    const CurlFunctions* curl;
    void operator()(CURL* c) const { curl->easyCleanup(c); }
};
struct ListDeleter {
    const CurlFunctions* curl;
    void operator()(curl_slist* l) const { curl->slistFreeAll(l); }
};

// libcurl passes the OpenSSL SSL_CTX here before the handshake, and TlsTrust installs its chain
// check on it. This hook itself always returns CURLE_OK.
CURLcode OnSslContext(CURL*, void* sslContext, void* trust) {
    static_cast<mailhost::TlsTrust*>(trust)->CheckChainsOf(static_cast<SSL_CTX*>(sslContext));
    return CURLE_OK;
}

// The source's trust on the handle (OpenSSL back end): the CA file as its store, or the system's
// when empty. False when the back end cannot check a pinned fingerprint.
bool ApplyTrust(const CurlFunctions& curl, CURL* c, mailhost::TlsTrust& trust,
                const std::string& caFile) {
    // Peer verification stays on in every case, so a pin adds to the store check rather than
    // replacing the CA setup.
    curl.easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    // A pinned certificate is trusted for whatever name it carries; without a pin the name is
    // checked twice (here and by curl), which costs nothing.
    curl.easySetopt(c, CURLOPT_SSL_VERIFYHOST, trust.Pinned() ? 0L : 2L);
    if (!caFile.empty()) curl.easySetopt(c, CURLOPT_CAINFO, caFile.c_str());
    curl.easySetopt(c, CURLOPT_SSL_CTX_DATA, &trust);
    // A back end that refuses the context callback leaves TlsTrust unhooked. That is only fatal
    // when a pin must be checked; without one, curl's own verification still applies.
    const bool hooked = curl.easySetopt(c, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext) == CURLE_OK;
    return hooked || !trust.Pinned();
}

// These statuses make Send follow the redirect; 300 and 304 are returned to the caller as answers.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

UrlParts SplitUrl(const std::string& url) {
    UrlParts parts;
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return parts;
    parts.scheme = Lower(url.substr(0, scheme));
    const std::size_t hostStart = scheme + 3;
    const std::size_t pathStart = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(
        hostStart, pathStart == std::string::npos ? std::string::npos : pathStart - hostStart);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    std::string host = authority;
    if (!host.empty() && host.front() == '[') {
        host = host.substr(
            1, host.find(']') == std::string::npos ? std::string::npos : host.find(']') - 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        host.erase(colon);
    }
    parts.host = Lower(host);
    parts.rest = pathStart == std::string::npos ? "/" : url.substr(pathStart);
    return parts;
}

std::string NormalizeSourceUrl(const std::string& url) {
    const UrlParts parts = SplitUrl(url);
    if (parts.host.empty()) return {};
    if (parts.scheme == "webcal" || parts.scheme == "webcals")
        return "https" + url.substr(url.find("://"));
    if (parts.scheme == "http" || parts.scheme == "https")
        return parts.scheme + url.substr(url.find("://"));
    return {};
}

std::string Resolve(const std::string& base, const std::string& href) {
    if (href.find("://") != std::string::npos) return href;
    const std::size_t scheme = base.find("://");
    if (scheme == std::string::npos) return href;
    const std::size_t pathStart = base.find('/', scheme + 3);
    const std::string origin = pathStart == std::string::npos ? base : base.substr(0, pathStart);
    if (!href.empty() && href.front() == '/') return origin + href;
    // A relative path: beside the base's last segment.
    const std::string path = pathStart == std::string::npos ? "/" : base.substr(pathStart);
    return origin + path.substr(0, path.rfind('/') + 1) + href;
}

bool IsLoopbackHost(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) == 1)
        return (ntohl(address.s_addr) >> 24) == 127;
    return false;
}

// The pin is rewritten in its normalized form, so the trust that gets saved holds that form. The
// pin is checked before the CA file, and the first problem found is returned; a trust with both
// fields empty passes.
std::string CheckTrust(HttpTrust& trust) {
    if (!trust.fingerprint.empty()) {
        const std::optional<std::string> pin = mailhost::NormalizeFingerprint(trust.fingerprint);
        if (!pin) return "証明書のフィンガープリントが正しくありません (SHA-256 の16進数64桁)"_sj;
        trust.fingerprint = *pin;
    }
    if (!trust.caFile.empty()) {
        // Opened as the sync will read it, so that a folder or an unreadable file is refused now
        // rather than at every sync.
        const os::FileDescriptor file(os::OpenRegularFileForReading(trust.caFile));
        // errno is read straight after the failed open, before anything else can change it. The
        // descriptor is closed when file leaves scope.
        if (file.get() < 0) {
            return "CA証明書ファイルを読めません。"_sj +
                   os::FileErrorText(os::FileErrorFromErrno(errno, trust.caFile));
        }
    }
    return {};
}

CurlHttpClient::CurlHttpClient(HttpLimits limits, SteadyNow now, const CurlLibrary* library)
    : limits_(limits),
      now_(now ? std::move(now) : SteadyNow(&std::chrono::steady_clock::now)),
      library_(library) {}

// Failures and non-redirect answers go back unchanged. With the default limit of 5, the sixth
// request's redirect (redirects == 5) becomes TooManyRedirects, so at most five redirects are
// followed.
HttpResponse CurlHttpClient::Send(const HttpRequest& request) {
    HttpRequest hop = request;
    for (int redirects = 0;; ++redirects) {
        HttpResponse response = SendOnce(hop);
        if (response.failure != HttpResponse::Failure::None || !IsRedirect(response.status))
            return response;
        if (redirects >= limits_.redirects) {
            response.failure = HttpResponse::Failure::TooManyRedirects;
            return response;
        }
        // SendOnce leaves the redirect target in detail; a relative Location is resolved against
        // the current hop.
        const std::string next = Resolve(hop.url, response.detail);
        // The check compares each hop with the one before it, so http→https→http is refused at the
        // second step.
        if (SplitUrl(hop.url).scheme == "https" && SplitUrl(next).scheme != "https") {
            response.failure = HttpResponse::Failure::Downgrade;
            return response;
        }
        // Credentials follow a redirect on the same server only.
        if (SplitUrl(next).host != SplitUrl(hop.url).host) hop.user.clear(), hop.password.clear();
        // A 303 becomes a bodiless GET; 301, 302, 307 and 308 keep the method and body, so a
        // PROPFIND or REPORT is repeated as sent.
        if (response.status == 303) hop.method = "GET", hop.body.clear();
        hop.url = next;
    }
}

void CurlHttpClient::StartBudget(long seconds) {
    if (seconds <= 0) {
        budgetEnd_.reset();
    } else {
        // The deadline is taken from the injected clock, so a test can move it without waiting.
        budgetEnd_ = now_() + std::chrono::seconds(seconds);
    }
}

HttpResponse CurlHttpClient::SendOnce(const HttpRequest& request) {
    HttpResponse response;
    response.url = request.url;
    long totalSeconds = limits_.totalSeconds;
    if (budgetEnd_) {
        // duration_cast truncates, so 0.9 s left counts as 0 and no request is made. With 45 s of
        // a 60 s budget used, totalSeconds becomes min(60, 15) = 15.
        const auto left =
            std::chrono::duration_cast<std::chrono::seconds>(*budgetEnd_ - now_()).count();
        if (left <= 0) {
            response.failure = HttpResponse::Failure::TimedOut;
            return response;
        }
        totalSeconds = std::min<long>(totalSeconds, static_cast<long>(left));
    }
    // This counts every attempt that gets past the budget, including those refused below for a bad
    // URL or plain credentials.
    ++requests_;
    const UrlParts parts = SplitUrl(request.url);
    if ((parts.scheme != "http" && parts.scheme != "https") || parts.host.empty()) {
        response.failure = HttpResponse::Failure::BadUrl;
        return response;
    }
    // This is checked on every hop, because Send keeps credentials on a same-host redirect.
    if (!request.user.empty() && parts.scheme == "http" && !IsLoopbackHost(parts.host)) {
        response.failure = HttpResponse::Failure::PlainCredentials;
        return response;
    }
    const CurlLibrary& library = library_ ? *library_ : CurlLibrary::Program();
    const CurlFunctions* f = library.Functions();
    if (!f) {
        response.failure = HttpResponse::Failure::Library;
        response.detail = library.Problem();
        return response;
    }
    const std::unique_ptr<CURL, CurlDeleter> curl(f->easyInit(), CurlDeleter{f});
    if (!curl) {
        response.failure = HttpResponse::Failure::Other;
        return response;
    }
    CURL* c = curl.get();
    // The collector lives in this frame and is only touched during easyPerform.
    Collector collector{&response, limits_.responseBytes, false, {}};
    char error[CURL_ERROR_SIZE] = {};
    f->easySetopt(c, CURLOPT_URL, request.url.c_str());
    f->easySetopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Time-outs then do not rely on signals.
    f->easySetopt(c, CURLOPT_NOSIGNAL, 1L);
    // The connect time-out never exceeds the (possibly cut) total.
    f->easySetopt(c, CURLOPT_CONNECTTIMEOUT, std::min(limits_.connectSeconds, totalSeconds));
    f->easySetopt(c, CURLOPT_TIMEOUT, totalSeconds);
    f->easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    f->easySetopt(c, CURLOPT_ERRORBUFFER, error);
    f->easySetopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    f->easySetopt(c, CURLOPT_WRITEDATA, &collector);
    f->easySetopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
    f->easySetopt(c, CURLOPT_HEADERDATA, &collector);
    // An empty string accepts every encoding curl supports. The write callback sees decoded bytes,
    // so the size limit counts the decoded body.
    f->easySetopt(c, CURLOPT_ACCEPT_ENCODING, "");
    // This refuses a declared size over the limit up front; OnBody catches bodies that declare no
    // size.
    f->easySetopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits_.responseBytes));
    f->easySetopt(c, CURLOPT_USERAGENT, "Zentrova");
    if (request.method == "GET") {
        f->easySetopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        f->easySetopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // The body is not copied by curl here, so request.body must outlive easyPerform, which it
        // does as a parameter.
        f->easySetopt(c, CURLOPT_POSTFIELDS, request.body.c_str());
        f->easySetopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    }
    std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter{f});
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        // Each append takes the released head and the new head is owned again, so the unique_ptr
        // frees the whole list.
        headers.reset(f->slistAppend(headers.release(), line.c_str()));
    }
    // curl would add "Expect: 100-continue" to a large body; calendar servers answer at once.
    headers.reset(f->slistAppend(headers.release(), "Expect:"));
    f->easySetopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!request.user.empty()) {
        // libcurl chooses Basic or Digest from the server's challenge.
        f->easySetopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC | CURLAUTH_DIGEST);
        f->easySetopt(c, CURLOPT_USERNAME, request.user.c_str());
        f->easySetopt(c, CURLOPT_PASSWORD, request.password.c_str());
    }
    std::string pin;
    if (!request.trust.fingerprint.empty())
        pin = mailhost::NormalizeFingerprint(request.trust.fingerprint).value_or("");
    // TlsTrust must outlive easyPerform, since the SSL context callback holds its address.
    mailhost::TlsTrust tls(parts.host, pin);
    if (parts.scheme == "https" && !ApplyTrust(*f, c, tls, request.trust.caFile)) {
        response.failure = HttpResponse::Failure::Certificate;
        return response;
    }
    const CURLcode code = f->easyPerform(c);
    // The status is read even on failure, so a failed transfer can still carry one.
    f->easyGetinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    if (code == CURLE_OK) {
        if (IsRedirect(response.status)) {
            char* next = nullptr;
            f->easyGetinfo(c, CURLINFO_REDIRECT_URL, &next);
            // curl's absolute redirect URL is preferred; otherwise the raw Location seen by
            // OnHeader is used, which Send then resolves.
            response.detail = next ? next : collector.location;
        }
        return response;
    }
    response.detail = error[0] ? error : f->easyStrerror(code);
    // On every failure, the fingerprint is whatever TlsTrust recorded, which may be empty.
    response.fingerprint = tls.Fingerprint();
    switch (code) {
        case CURLE_WRITE_ERROR:
        case CURLE_FILESIZE_EXCEEDED:
            // CURLE_WRITE_ERROR can have other causes; tooLarge tells this code's own refusal
            // apart.
            response.failure = collector.tooLarge || code == CURLE_FILESIZE_EXCEEDED
                                   ? HttpResponse::Failure::TooLarge
                                   : HttpResponse::Failure::Other;
            break;
        case CURLE_OPERATION_TIMEDOUT:
            response.failure = HttpResponse::Failure::TimedOut;
            break;
        case CURLE_COULDNT_CONNECT:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            response.failure = HttpResponse::Failure::Connect;
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
            response.failure = HttpResponse::Failure::Certificate;
            // TlsTrust's explanation replaces curl's when it has one.
            if (!tls.Problem().empty()) response.detail = tls.Problem();
            break;
        default:
            response.failure = HttpResponse::Failure::Other;
            break;
    }
    return response;
}

}  // namespace zentrova::sources
