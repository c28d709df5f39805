#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The HTTP that calendar sources need: one request, its answer, bounded in time and size. A
// calendar server is someone else's machine, so everything it sends is bounded before it is
// read, and the user's password never travels in clear beyond this machine.
namespace zentrova::sources {

class CurlLibrary;

// How the server's certificate is trusted: the system store, a CA file, or a pinned SHA-256.
// Each source has its own (a self-signed server of the user's beside a public one), so it
// travels with the request rather than with the client.
struct HttpTrust {
    std::string caFile;       // native path, or empty for the system store
    std::string fingerprint;  // pinned SHA-256, normalized ("AB01..."), or empty
    bool operator==(const HttpTrust&) const = default;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string user;  // empty: no credentials
    std::string password;
    HttpTrust trust{};
};

struct HttpLimits {
    long connectSeconds = 15;
    long totalSeconds = 60;
    // As much as one calendar read may take (ical/IcsLimits.h's file size), and a little more
    // for the XML around it.
    std::size_t responseBytes = 10u << 20;
    int redirects = 5;
};

// What one sync of every source may take while it holds the notifier's loop (its tick, the
// daily job, a reload): each request's time-out is cut to what is left of it, and a request
// that would start after it is not made.
inline constexpr long kSyncBudgetSeconds = 60;

struct HttpResponse {
    enum class Failure {
        None,         // the server answered: see status
        Connect,      // no connection (refused, no route, name not found)
        TimedOut,     // the connect or total time-out ran out
        TooLarge,     // the answer passed HttpLimits::responseBytes
        Certificate,  // the server's certificate is not trusted (fingerprint shows it)
        Downgrade,    // a redirect from https to http
        TooManyRedirects,
        PlainCredentials,  // credentials asked to go over plain http to another machine
        BadUrl,
        Library,  // libcurl could not be loaded: detail says why
        Other,
    };
    Failure failure = Failure::None;
    long status = 0;
    std::string body;
    std::string url;  // the one that answered, after redirects
    std::string etag;
    std::string lastModified;
    std::string fingerprint;  // the certificate seen when it was refused: "AB:CD:..."
    std::string detail;       // libcurl's words, for the log (UTF-8)
    bool Ok() const { return failure == Failure::None && status >= 200 && status < 300; }
};

// One request at a time; tests and the benchmark count them.
class HttpClient {
public:
    virtual ~HttpClient() = default;
    virtual HttpResponse Send(const HttpRequest& request) = 0;
};

// libcurl. Redirects are followed here, one at a time, so that each hop is checked: never from
// https to http, credentials only over https or to this machine.
class CurlHttpClient final : public HttpClient {
public:
    // now: the monotonic time the budget is counted in (a test's own; the steady clock when
    // empty). library: the libcurl the requests go through (a test's own); when null, the
    // program's, loaded by the first request (CurlLibrary::Program).
    using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;
    explicit CurlHttpClient(HttpLimits limits = {}, SteadyNow now = {},
                            const CurlLibrary* library = nullptr);
    HttpResponse Send(const HttpRequest& request) override;
    int Requests() const { return requests_; }
    // From now on all requests together take at most this long (kSyncBudgetSeconds); 0: each
    // request only its own limits.
    void StartBudget(long seconds);

private:
    HttpResponse SendOnce(const HttpRequest& request);

    HttpLimits limits_;
    SteadyNow now_;
    const CurlLibrary* library_;
    int requests_ = 0;
    std::optional<std::chrono::steady_clock::time_point> budgetEnd_;
};

// The scheme, host and port of an absolute URL, lower-cased; empty parts when it is none.
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string rest;  // from the path on
};
UrlParts SplitUrl(const std::string& url);
// webcal:// is https://; http and https stay; anything else is empty (refused).
std::string NormalizeSourceUrl(const std::string& url);
// An href of an answer (absolute, or a path on the same server) as an absolute URL.
std::string Resolve(const std::string& base, const std::string& href);
// Whether host is this machine: localhost, 127.0.0.0/8 or ::1.
bool IsLoopbackHost(const std::string& host);

// Checks a trust as the user typed it and normalizes its pin: why it cannot be used (CP932: a
// pin that is no SHA-256, a CA file that cannot be read), else empty.
std::string CheckTrust(HttpTrust& trust);

}  // namespace zentrova::sources
