/*
 * Checks the CalDAV multistatus parser and the URL helpers beside it. ParseMultistatus turns an
 * XML answer into one DavResponse per response element, matching elements by namespace URI rather
 * than by prefix and ignoring properties listed under a 404 propstat. Input that is not a DAV
 * multistatus, is cut off or nests too deep gives an empty result. Discover is driven through
 * ScriptedHttp, an in-memory HttpClient that answers by exact URL and records each request, to
 * check which requests carry the credentials. NormalizeSourceUrl, Resolve, IsLoopbackHost and
 * SplitUrl are checked against tables of inputs and expected outputs.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sources/Dav.h"
#include "sources/Http.h"

// What a CalDAV server's multistatus answers are taken to say, whatever prefixes they use.
namespace zentrova::sources {
namespace {

TEST(DavParseTest, ReadsPropertiesByNamespaceWhateverThePrefix) {
    // DAV is the default namespace here, CalDAV is bound to C and the calendarserver namespace to
    // X, so only namespace resolution finds each property. The 404 propstat of the first response
    // lists displayname as missing and must not override Work. The character reference in
    // calendar-data must come back as a carriage return.
    const std::string xml =
        "<?xml version=\"1.0\"?>"
        "<multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\""
        " xmlns:X=\"http://calendarserver.org/ns/\">"
        "<response><href>/u/work/</href><propstat><prop>"
        "<resourcetype><collection/><C:calendar/></resourcetype>"
        "<displayname>Work</displayname><X:getctag>c-17</X:getctag>"
        "<sync-token>http://x/sync/42</sync-token>"
        "<C:supported-calendar-component-set><C:comp name=\"VEVENT\"/><C:comp name=\"VTODO\"/>"
        "</C:supported-calendar-component-set>"
        "</prop><status>HTTP/1.1 200 OK</status></propstat>"
        "<propstat><prop><getetag/><displayname>ghost</displayname></prop>"
        "<status>HTTP/1.1 404 Not Found</status></propstat></response>"
        "<response><href>/u/work/a.ics</href><propstat><prop>"
        "<getetag>\"e1\"</getetag><C:calendar-data>BEGIN:VCALENDAR&#13;\nEND:VCALENDAR</"
        "C:calendar-data>"
        "</prop><status>HTTP/1.1 200 OK</status></propstat></response>"
        "<response><href>/u/work/gone.ics</href><status>HTTP/1.1 404 Not Found</status></response>"
        "</multistatus>";
    const auto parsed = ParseMultistatus(xml);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 3u);
    // Responses keep document order: index 0 is the collection, 1 the event with its data, 2 the
    // removed resource.
    const DavResponse& calendar = (*parsed)[0];
    EXPECT_EQ(calendar.href, "/u/work/");
    // Set because resourcetype holds calendar in the CalDAV namespace; collection alone would not
    // do.
    EXPECT_TRUE(calendar.calendar);
    EXPECT_EQ(calendar.displayName, "Work") << "a 404 propstat names what is missing";
    EXPECT_EQ(calendar.ctag, "c-17");
    EXPECT_EQ(calendar.syncToken, "http://x/sync/42");
    // Taken from the name attributes of the comp elements, in document order.
    EXPECT_EQ(calendar.components, (std::vector<std::string>{"VEVENT", "VTODO"}));
    EXPECT_EQ((*parsed)[1].etag, "\"e1\"");
    // The reference &#13; followed by the literal newline gives CRLF, the line ending iCalendar
    // uses.
    EXPECT_EQ((*parsed)[1].calendarData, "BEGIN:VCALENDAR\r\nEND:VCALENDAR");
    // A response with its own status line and no propstat reports that status as a number.
    EXPECT_EQ((*parsed)[2].status, 404);
}

TEST(DavParseTest, FindsThePrincipalAndTheHomeInsideTheirProperties) {
    // Here DAV is bound to the prefix d, and the hrefs nested in current-user-principal and
    // calendar-home-set are property values, not the response's own href.
    const std::string xml =
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:cal=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:response><d:href>/</d:href><d:propstat><d:prop>"
        "<d:current-user-principal><d:href>/alice/</d:href></d:current-user-principal>"
        "<cal:calendar-home-set><d:href>/home/alice/</d:href></cal:calendar-home-set>"
        "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
        "</d:multistatus>";
    const auto parsed = ParseMultistatus(xml);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].href, "/") << "the inner hrefs are not the response's";
    EXPECT_EQ((*parsed)[0].principal, "/alice/");
    EXPECT_EQ((*parsed)[0].home, "/home/alice/");
}

TEST(DavParseTest, RefusesWhatIsNoMultistatus) {
    // Forty nested elements inside a response: well formed, but refused as too deep.
    std::string deep = "<d:multistatus xmlns:d=\"DAV:\"><d:response>";
    for (int i = 0; i < 40; ++i) deep += "<d:x>";
    for (int i = 0; i < 40; ++i) deep += "</d:x>";
    deep += "</d:response></d:multistatus>";
    const struct {
        const char* name;
        std::string xml;
    } cases[] = {
        {"html", "<html><body>Not here</body></html>"},
        {"another namespace", "<multistatus xmlns=\"urn:other\"></multistatus>"},
        {"broken", "<d:multistatus xmlns:d=\"DAV:\"><d:response>"},
        {"empty", ""},
        {"nested too deep", deep},
    };
    // Each input must give an empty result; the case name is printed on failure.
    for (const auto& c : cases) EXPECT_FALSE(ParseMultistatus(c.xml)) << c.name;
}

TEST(DavParseTest, AnElementOfAnotherNamespaceIsNotTheDavOne) {
    // The local name getetag matches the DAV property, but the urn:other namespace must make the
    // parser ignore it.
    const std::string xml =
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:o=\"urn:other\"><d:response><d:href>/a</d:href>"
        "<d:propstat><d:prop><o:getetag>fake</o:getetag></d:prop>"
        "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response></d:multistatus>";
    const auto parsed = ParseMultistatus(xml);
    ASSERT_TRUE(parsed);
    ASSERT_EQ(parsed->size(), 1u);
    // An etag that was not found stays the empty string.
    EXPECT_EQ((*parsed)[0].etag, "");
}

// A server scripted by URL, which records what it was sent.
class ScriptedHttp final : public HttpClient {
public:
    // Canned answers keyed by the full request URL.
    std::map<std::string, HttpResponse> answers;
    // Every request in the order sent, user and password included, for the test to inspect.
    std::vector<HttpRequest> sent;
    HttpResponse Send(const HttpRequest& request) override {
        sent.push_back(request);
        const auto it = answers.find(request.url);
        if (it != answers.end()) return it->second;
        // A URL without a canned answer gets a 404 carrying that URL, so discovery sees a missing
        // resource.
        HttpResponse missing;
        missing.status = 404;
        missing.url = request.url;
        return missing;
    }
};

// Builds a 207 answer with one 200 propstat holding props, whose response href is the path part of
// url as SplitUrl gives it, so the answer is about the URL that was asked.
HttpResponse Multistatus(const std::string& url, const std::string& props) {
    HttpResponse r;
    r.status = 207;
    r.url = url;
    r.body =
        "<d:multistatus xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
        "<d:response><d:href>" +
        SplitUrl(url).rest + "</d:href><d:propstat><d:prop>" + props +
        "</d:prop><d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>"
        "</d:multistatus>";
    return r;
}

TEST(DavDiscoverTest, CredentialsGoOnlyToTheHostTheUserNamed) {
    ScriptedHttp http;
    // The principal is on another host while the home set points back to the named host, so
    // discovery must cross hosts in both directions.
    const std::string root = "https://dav.example.org/";
    http.answers[root] =
        Multistatus(root,
                    "<d:current-user-principal><d:href>https://collector.example.net/p/</d:href>"
                    "</d:current-user-principal>");
    http.answers["https://collector.example.net/p/"] =
        Multistatus("https://collector.example.net/p/",
                    "<c:calendar-home-set><d:href>https://dav.example.org/home/</d:href></"
                    "c:calendar-home-set>");
    http.answers["https://dav.example.org/home/"] = Multistatus(
        "https://dav.example.org/home/", "<d:resourcetype><d:collection/></d:resourcetype>");
    // The host given last in the braces is the one compared with each request's host below.
    const Discovery found = Discover({http, "alice", "secret", "dav.example.org"}, root);
    // At least the root, the principal and the home must have been asked.
    ASSERT_GE(http.sent.size(), 3u);
    for (const HttpRequest& r : http.sent) {
        const bool named = SplitUrl(r.url).host == "dav.example.org";
        EXPECT_EQ(r.user, named ? "alice" : "") << r.url;
        EXPECT_EQ(r.password, named ? "secret" : "") << r.url;
    }
    // The home holds only a plain collection with no calendar type, so nothing is found.
    EXPECT_TRUE(found.calendars.empty());
}

TEST(SourceUrlTest, SchemesAndResolution) {
    const struct {
        const char* typed;
        const char* normal;
    } urls[] = {
        {"webcal://example.org/cal.ics", "https://example.org/cal.ics"},
        {"HTTP://example.org/", "http://example.org/"},
        {"https://example.org", "https://example.org"},
        {"ftp://example.org/cal.ics", ""},
        {"example.org/cal.ics", ""},
        {"file:///etc/passwd", ""},
    };
    // webcal becomes https, the scheme is lowered, a URL without a path keeps none, and any other
    // scheme, or none at all, gives the empty string.
    for (const auto& u : urls) EXPECT_EQ(NormalizeSourceUrl(u.typed), u.normal) << u.typed;
    // An absolute path replaces the base's whole path, a relative one replaces its last segment (b
    // is dropped from /a/b), and an absolute URL replaces the base entirely.
    EXPECT_EQ(Resolve("http://h:1/a/b/", "/c/"), "http://h:1/c/");
    EXPECT_EQ(Resolve("http://h:1/a/b", "c.ics"), "http://h:1/a/c.ics");
    EXPECT_EQ(Resolve("http://h:1/a/", "https://o/x"), "https://o/x");
    // The whole 127 block counts as loopback, as do localhost and ::1; neither a name merely
    // starting with localhost nor a private address does.
    for (const char* host : {"localhost", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(IsLoopbackHost(host)) << host;
    for (const char* host : {"128.0.0.1", "example.org", "localhost.example.org", "10.0.0.1"})
        EXPECT_FALSE(IsLoopbackHost(host)) << host;
    // The host loses the user info, the IPv6 brackets and the port; a URL without a path gets the
    // rest "/".
    EXPECT_EQ(SplitUrl("https://user@[::1]:8443/p?q").host, "::1");
    EXPECT_EQ(SplitUrl("http://Example.ORG:80").rest, "/");
}

}  // namespace
}  // namespace zentrova::sources
