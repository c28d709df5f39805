/*
 * Speaks CalDAV through the account's HTTP client: it builds PROPFIND and REPORT bodies, demands a
 * 207 multistatus, parses it into DavResponse records and makes their hrefs absolute. Exchange is
 * the single path every request takes. Discover chains its PROPFINDs from the given URL through
 * the well-known name, the principal and the calendar home to the calendars. ChangeMarker gives a
 * value that changes when a calendar changes. QueryEvents lists the events in a time range, and
 * FetchEvents then asks for those hrefs' calendar data.
 */
#include "sources/Dav.h"

#include <QByteArray>
#include <QXmlStreamReader>

namespace zentrova::sources {
namespace {

// Elements are matched by namespace URI, not by prefix, so any prefix a server chooses is
// accepted.
constexpr std::string_view kDav = "DAV:";
constexpr std::string_view kCalDav = "urn:ietf:params:xml:ns:caldav";
constexpr std::string_view kCalServer = "http://calendarserver.org/ns/";

// A calendar server's answer nests a handful of levels; a deeper one is no answer of its.
constexpr int kMaxDepth = 32;
// Past this many responses the whole parse fails instead of returning a partial list.
constexpr std::size_t kMaxResponses = 100'000;

// An open element, kept on the parser's stack so that a property can be told apart by its
// ancestors.
struct Name {
    std::string ns;
    std::string local;
    bool Is(std::string_view n, std::string_view l) const { return ns == n && local == l; }
};

std::string Utf8(QStringView s) { return s.toUtf8().toStdString(); }

// strtol stops at the space after the code, so "HTTP/1.1 404 Not Found" gives 404. A line without
// a space gives 0, which no caller treats as success.
long StatusOf(const std::string& line) {
    // "HTTP/1.1 404 Not Found"
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return 0;
    return std::strtol(line.c_str() + space + 1, nullptr, 10);
}

// Escapes only the characters that matter in element text; used for hrefs placed inside d:href.
std::string Escape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Carries the transport failure, status, detail and fingerprint on into the DAV result.
DavFailure FailureOf(const HttpResponse& r) {
    return {r.failure, r.status, r.detail, r.fingerprint};
}

// One request whose answer must be a 207 multistatus.
std::optional<std::vector<DavResponse>> Exchange(const DavAccount& account, const char* method,
                                                 const std::string& url, const char* depth,
                                                 const std::string& body, DavFailure* failure) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = {{"Depth", depth}, {"Content-Type", "application/xml; charset=utf-8"}};
    request.body = body;
    request.trust = account.trust;
    // Credentials go only to the account's own host, so an href that points at another host is
    // asked without them.
    if (SplitUrl(url).host == account.host) {
        request.user = account.user;
        request.password = account.password;
    }
    const HttpResponse response = account.http.Send(request);
    // Any status other than 207 fails, including a plain 200.
    if (response.failure != HttpResponse::Failure::None || response.status != 207) {
        *failure = FailureOf(response);
        return std::nullopt;
    }
    auto parsed = ParseMultistatus(response.body);
    if (!parsed) {
        *failure = {HttpResponse::Failure::Other, response.status, "no multistatus", {}};
        return std::nullopt;
    }
    // hrefs are made absolute against the URL that answered, so that they can be asked again.
    for (DavResponse& r : *parsed) {
        r.href = Resolve(response.url, r.href);
        if (!r.principal.empty()) r.principal = Resolve(response.url, r.principal);
        if (!r.home.empty()) r.home = Resolve(response.url, r.home);
    }
    return parsed;
}

// The properties each discovery step needs: whether a resource is a calendar, its name and
// components, and the principal and home links that lead on.
const char kDiscoverBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<d:propfind xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop>"
    "<d:resourcetype/><d:displayname/><d:current-user-principal/>"
    "<c:calendar-home-set/><c:supported-calendar-component-set/>"
    "</d:prop></d:propfind>";

// A calendar that lists no components is taken to hold events.
bool TakesEvents(const DavResponse& r) {
    if (!r.calendar) return false;
    if (r.components.empty()) return true;
    for (const std::string& c : r.components) {
        if (c == "VEVENT") return true;
    }
    return false;
}

// A REPORT on a calendar: the responses found (200) that take(r) wants.
template <typename Take>
Listing Report(const DavAccount& account, const std::string& calendarUrl, const std::string& body,
               Take take) {
    // Depth 1 makes the REPORT cover the calendar's members. A response whose own status is not
    // 200 is dropped.
    Listing listing;
    DavFailure failure;
    auto answer = Exchange(account, "REPORT", calendarUrl, "1", body, &failure);
    if (!answer) {
        listing.failure = failure;
        return listing;
    }
    for (DavResponse& r : *answer) {
        if (r.status == 200 && take(r)) listing.items.push_back(std::move(r));
    }
    return listing;
}

std::string Origin(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    const std::size_t path = url.find('/', scheme + 3);
    return path == std::string::npos ? url : url.substr(0, path);
}

}  // namespace

bool SamePath(const std::string& a, const std::string& b) {
    // Trailing slashes are dropped but a lone "/" is kept, so "/cal/" equals "/cal". Scheme and
    // host must still match exactly.
    auto trim = [](std::string s) {
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
    };
    return trim(a) == trim(b);
}

std::optional<std::vector<DavResponse>> ParseMultistatus(std::string_view xml) {
    QXmlStreamReader reader(
        QByteArray::fromRawData(xml.data(), static_cast<qsizetype>(xml.size())));
    // current collects one response. pending collects one propstat and is merged into current only
    // when that propstat's status is 200.
    std::vector<Name> stack;
    std::vector<DavResponse> responses;
    DavResponse current;
    bool sawMultistatus = false;
    bool propstatOk = true;
    DavResponse pending;  // the current propstat's properties, kept when its status is 200
    std::string text;
    auto inside = [&stack](std::string_view ns, std::string_view local) {
        for (const Name& n : stack) {
            if (n.Is(ns, local)) return true;
        }
        return false;
    };
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            Name name{Utf8(reader.namespaceUri()), Utf8(reader.name())};
            // Checked before the push, so the stack never holds more than kMaxDepth names.
            if (stack.size() >= kMaxDepth) return std::nullopt;
            text.clear();
            // multistatus counts only as the document's root element.
            if (name.Is(kDav, "multistatus") && stack.empty()) sawMultistatus = true;
            if (name.Is(kDav, "response")) {
                if (responses.size() >= kMaxResponses) return std::nullopt;
                current = DavResponse{};
            }
            if (name.Is(kDav, "propstat")) {
                pending = DavResponse{};
                propstatOk = true;
            }
            if (name.Is(kCalDav, "calendar") && inside(kDav, "resourcetype"))
                pending.calendar = true;
            if (name.Is(kCalDav, "comp") && inside(kCalDav, "supported-calendar-component-set"))
                pending.components.push_back(Utf8(reader.attributes().value("name")));
            stack.push_back(std::move(name));
        } else if (token == QXmlStreamReader::Characters) {
            text += Utf8(reader.text());
        } else if (token == QXmlStreamReader::EndElement) {
            if (stack.empty()) return std::nullopt;
            const Name name = std::move(stack.back());
            stack.pop_back();
            // An href means the principal, the first calendar home, or (only as a direct child of
            // response outside any propstat) the response's own href.
            if (name.Is(kDav, "href")) {
                if (inside(kDav, "current-user-principal")) {
                    pending.principal = text;
                } else if (inside(kCalDav, "calendar-home-set")) {
                    if (pending.home.empty()) pending.home = text;
                } else if (!inside(kDav, "propstat") && !stack.empty() &&
                           stack.back().Is(kDav, "response")) {
                    current.href = text;
                }
            } else if (name.Is(kDav, "status")) {
                if (inside(kDav, "propstat")) {
                    propstatOk = StatusOf(text) == 200;
                } else if (!stack.empty() && stack.back().Is(kDav, "response")) {
                    current.status = StatusOf(text);
                }
            } else if (name.Is(kDav, "getetag")) {
                pending.etag = text;
            } else if (name.Is(kCalServer, "getctag")) {
                pending.ctag = text;
            } else if (name.Is(kDav, "sync-token") && inside(kDav, "prop")) {
                pending.syncToken = text;
            } else if (name.Is(kDav, "displayname")) {
                pending.displayName = text;
            } else if (name.Is(kCalDav, "calendar-data")) {
                pending.calendarData = text;
            } else if (name.Is(kDav, "propstat") && propstatOk) {
                // Only what the server found (200) counts; a 404 propstat names what it lacks.
                auto take = [](std::string& to, std::string& from) {
                    if (!from.empty()) to = std::move(from);
                };
                take(current.etag, pending.etag);
                take(current.ctag, pending.ctag);
                take(current.syncToken, pending.syncToken);
                take(current.displayName, pending.displayName);
                take(current.calendarData, pending.calendarData);
                take(current.principal, pending.principal);
                take(current.home, pending.home);
                current.calendar = current.calendar || pending.calendar;
                if (!pending.components.empty()) current.components = pending.components;
            } else if (name.Is(kDav, "response")) {
                responses.push_back(std::move(current));
            }
            // Text is cleared at every tag, so an element's text is its own only when it has no
            // child elements.
            text.clear();
        }
    }
    // A malformed document, or one whose root is not multistatus, gives nothing rather than an
    // empty list.
    if (reader.hasError() || !sawMultistatus) return std::nullopt;
    return responses;
}

Discovery Discover(const DavAccount& account, const std::string& url) {
    Discovery found;
    DavFailure failure;
    auto ask = [&](const std::string& at, const char* depth) {
        return Exchange(account, "PROPFIND", at, depth, kDiscoverBody, &failure);
    };
    // Depth 0 asks about the URL itself. If that fails, the well-known name is tried, and failure
    // then holds the second attempt's reason.
    std::optional<std::vector<DavResponse>> self = ask(url, "0");
    if (!self) {
        // RFC 6764: the server's well-known name leads to its context path.
        self = ask(Origin(url) + "/.well-known/caldav", "0");
        if (!self) {
            found.failure = failure;
            return found;
        }
    }
    std::string principal, home;
    for (const DavResponse& r : *self) {
        // A URL that is itself an events calendar is the only result; no further requests are
        // made.
        if (TakesEvents(r)) {
            found.calendars.push_back({r.href, r.displayName});
            return found;
        }
        if (!r.home.empty()) home = r.home;
        if (!r.principal.empty()) principal = r.principal;
    }
    // The well-known name is tried again when the first answer named neither home nor principal. A
    // failure here is not reported; the code goes on to the no-home case.
    if (home.empty() && principal.empty()) {
        if (auto wellKnown = ask(Origin(url) + "/.well-known/caldav", "0")) {
            for (const DavResponse& r : *wellKnown) {
                if (!r.principal.empty()) principal = r.principal;
                if (!r.home.empty()) home = r.home;
            }
        }
    }
    if (home.empty() && !principal.empty()) {
        const auto atPrincipal = ask(principal, "0");
        if (!atPrincipal) {
            found.failure = failure;
            return found;
        }
        for (const DavResponse& r : *atPrincipal) {
            if (!r.home.empty()) home = r.home;
        }
    }
    if (home.empty()) {
        // A missing home is reported as a 404 with no transport failure.
        found.failure = DavFailure{HttpResponse::Failure::None, 404, "no calendar home", {}};
        return found;
    }
    // Depth 1 lists the home's members; the home itself also answers and is skipped by SamePath.
    const auto inHome = ask(home, "1");
    if (!inHome) {
        found.failure = failure;
        return found;
    }
    for (const DavResponse& r : *inHome) {
        if (TakesEvents(r) && !SamePath(r.href, home))
            found.calendars.push_back({r.href, r.displayName});
    }
    return found;
}

Marker ChangeMarker(const DavAccount& account, const std::string& calendarUrl) {
    static const char kBody[] =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<d:propfind xmlns:d=\"DAV:\" xmlns:cs=\"http://calendarserver.org/ns/\"><d:prop>"
        "<d:sync-token/><cs:getctag/></d:prop></d:propfind>";
    Marker marker;
    DavFailure failure;
    const auto answer = Exchange(account, "PROPFIND", calendarUrl, "0", kBody, &failure);
    if (!answer) {
        marker.failure = failure;
        return marker;
    }
    // A sync token wins over a ctag in whichever order the responses came. The "sync " and "ctag "
    // prefixes keep the two kinds from ever comparing equal. The value stays empty when the server
    // offers neither.
    for (const DavResponse& r : *answer) {
        if (!r.syncToken.empty())
            marker.value = "sync " + r.syncToken;
        else if (!r.ctag.empty() && marker.value.empty())
            marker.value = "ctag " + r.ctag;
    }
    return marker;
}

Listing QueryEvents(const DavAccount& account, const std::string& calendarUrl,
                    const std::string& from, const std::string& to) {
    // from and to go verbatim into the time-range attributes, and only etags are asked for. The
    // calendar's own href is left out of the result.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:prop><d:getetag/></d:prop>"
        "<c:filter><c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\">"
        "<c:time-range start=\"" +
        from + "\" end=\"" + to +
        "\"/>"
        "</c:comp-filter></c:comp-filter></c:filter></c:calendar-query>";
    return Report(account, calendarUrl, body,
                  [&calendarUrl](const DavResponse& r) { return !SamePath(r.href, calendarUrl); });
}

Listing FetchEvents(const DavAccount& account, const std::string& calendarUrl,
                    const std::vector<std::string>& hrefs) {
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<c:calendar-multiget xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:prop><d:getetag/><c:calendar-data/></d:prop>";
    for (const std::string& href : hrefs) {
        // The path is enough and what every server takes.
        const UrlParts parts = SplitUrl(href);
        // A full URL is sent as its path; an href without a host is sent as it stands. Responses
        // without calendar data are dropped from the listing.
        body += "<d:href>" + Escape(parts.host.empty() ? href : parts.rest) + "</d:href>";
    }
    body += "</c:calendar-multiget>";
    return Report(account, calendarUrl, body,
                  [](const DavResponse& r) { return !r.calendarData.empty(); });
}

}  // namespace zentrova::sources
