#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/Http.h"

// CalDAV (RFC 4791) as far as a reader of events needs it: finding the user's calendars
// (RFC 6764's well-known name, the principal, its calendar home), telling whether a calendar
// changed (its sync-token of RFC 6578, else its getctag), the events in a time range with
// their ETags, and the changed ones fetched together.
namespace zentrova::sources {

// One <response> of a 207 multistatus, with what its 200 propstat held.
struct DavResponse {
    std::string href;
    long status = 200;  // the response's own status, when it gave one
    std::string etag;
    std::string ctag;
    std::string syncToken;
    std::string displayName;
    std::string calendarData;
    std::string principal;  // current-user-principal's href
    std::string home;       // calendar-home-set's href
    bool calendar = false;  // resourcetype holds calendar
    // supported-calendar-component-set: empty when the server did not say (any component).
    std::vector<std::string> components;
};

// Parses a multistatus body, namespace-aware; nothing when it is not one (or nests deeper or
// holds more than a calendar server has any reason to send).
std::optional<std::vector<DavResponse>> ParseMultistatus(std::string_view xml);

// Whether two URLs (or paths) name the same collection, a trailing slash or none.
bool SamePath(const std::string& a, const std::string& b);

struct DavCalendar {
    std::string url;
    std::string name;  // UTF-8
};

// Why a DAV exchange failed, for the source's result: the HTTP failure, or the status that came
// instead of the expected one (401, 404, 5xx), or an answer that was no multistatus.
struct DavFailure {
    HttpResponse::Failure failure = HttpResponse::Failure::None;
    long status = 0;
    std::string detail;
    std::string fingerprint;
};

struct DavAccount {
    HttpClient& http;
    std::string user;
    std::string password;
    // The host the user named: the credentials go to it alone, whatever host an answer's href
    // names (a server could otherwise collect them for another).
    std::string host;
    HttpTrust trust{};  // the source's, for every request to any host
};

// The event calendars at url: the collection itself when url names one, else those of the
// user's calendar home found from url (a server root, the well-known name, a principal).
struct Discovery {
    std::vector<DavCalendar> calendars;
    std::optional<DavFailure> failure;
};
Discovery Discover(const DavAccount& account, const std::string& url);

// A calendar's change marker (sync-token, else getctag; empty when it has neither).
struct Marker {
    std::string value;
    std::optional<DavFailure> failure;
};
Marker ChangeMarker(const DavAccount& account, const std::string& calendarUrl);

// The events with an occurrence in [from, to) (UTC, "YYYYMMDDTHHMMSSZ"): href and ETag.
struct Listing {
    std::vector<DavResponse> items;
    std::optional<DavFailure> failure;
};
Listing QueryEvents(const DavAccount& account, const std::string& calendarUrl,
                    const std::string& from, const std::string& to);
// The given hrefs' ETags and calendar data, in one calendar-multiget.
Listing FetchEvents(const DavAccount& account, const std::string& calendarUrl,
                    const std::vector<std::string>& hrefs);

}  // namespace zentrova::sources
