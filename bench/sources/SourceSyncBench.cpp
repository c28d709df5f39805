#include <chrono>
#include <cstdio>
#include <string>

#include "schedule/ScheduleTable.h"
#include "sources/Http.h"
#include "sources/SourceSync.h"
#include "support/CalendarTestServers.h"
#include "support/EnvAndFiles.h"
#include "support/FakeClock.h"

// A calendar of 1,000 single events on a real CalDAV server (radicale on loopback): the first
// sync (discovery, the listing, the multigets, the read, the merge) and an unchanged re-sync
// (expected: one request, no read); then the same calendar as a published feed, first and
// unchanged (304). Prints wall time and request counts. Not a test: it measures.
namespace {

using zentrova::ScheduleTable;
using namespace zentrova::sources;

constexpr int kEvents = 1000;

std::string Calendar() {
    std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Bench//EN\r\n";
    for (int i = 0; i < kEvents; ++i) {
        char event[256];
        std::snprintf(event, sizeof event,
                      "BEGIN:VEVENT\r\nUID:event-%d@bench\r\nDTSTAMP:20261201T000000Z\r\n"
                      "DTSTART:202701%02dT%02d%02d00\r\nSUMMARY:Event %d\r\nEND:VEVENT\r\n",
                      i, 5 + i % 20, i % 10, i % 60, i);
        text += event;
    }
    return text + "END:VCALENDAR\r\n";
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Syncs and prints one line: what, wall time, requests, whether anything was read, entries.
bool Measure(const char* what, SourceSyncer& syncer, CurlHttpClient& http, Source& source,
             const std::string& password) {
    const int before = http.Requests();
    const auto start = std::chrono::steady_clock::now();
    const SyncOutcome outcome = syncer.Sync(source, password);
    std::printf("%-28s %8.3f s  %4d requests  %-9s %5d entries\n", what, Seconds(start),
                http.Requests() - before, outcome.changed ? "read" : "no read", outcome.entries);
    return outcome.ok;
}

}  // namespace

int main() {
    zentrova::testing::RadicaleServer server;
    std::string why;
    if (!server.Start("bench", "bench-pw", &why)) {
        std::fprintf(stderr, "radicale did not start: %s\n", why.c_str());
        return 1;
    }
    CurlHttpClient admin;
    const std::string collection = server.Root() + "bench/cal/";
    const std::string calendar = Calendar();
    HttpRequest make{"MKCALENDAR", collection, {}, {}, "bench", "bench-pw"};
    // A whole calendar put on the collection becomes one item per event.
    HttpRequest fill{"PUT",    collection, {{"Content-Type", "text/calendar"}},
                     calendar, "bench",    "bench-pw"};
    if (admin.Send(make).status != 201 || !admin.Send(fill).Ok()) {
        std::fprintf(stderr, "could not fill the calendar\n");
        return 1;
    }

    const zentrova::testing::FakeClock clock(2027, 1, 4, 8, 0);  // a Monday
    ScheduleTable table(clock);
    CurlHttpClient http;
    SourceSyncer syncer(http, table, {});
    Source dav;
    dav.id = 1;
    dav.url = server.Root();
    dav.user = "bench";
    auto start = std::chrono::steady_clock::now();
    if (!syncer.Discover(dav, "bench-pw").empty()) return 1;
    std::printf("%-28s %8.3f s  %4d requests\n", "CalDAV discovery", Seconds(start),
                http.Requests());
    if (!Measure("CalDAV first sync", syncer, http, dav, "bench-pw")) return 1;
    if (!Measure("CalDAV unchanged re-sync", syncer, http, dav, "bench-pw")) return 1;

    zentrova::testing::IcsFeedServer feed;
    if (!feed.Start(&why)) {
        std::fprintf(stderr, "the feed server did not start: %s\n", why.c_str());
        return 1;
    }
    zentrova::testing::WriteFile(feed.FeedFile(), calendar);
    ScheduleTable feedTable(clock);
    SourceSyncer feedSyncer(http, feedTable, {});
    Source published;
    published.id = 2;
    published.kind = Source::Kind::Feed;
    published.url = feed.Url("/feed.ics");
    if (!Measure("feed first sync", feedSyncer, http, published, "")) return 1;
    if (!Measure("feed unchanged (304)", feedSyncer, http, published, "")) return 1;
    return 0;
}
