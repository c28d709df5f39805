#pragma once

#include <string>
#include <vector>

#include "ical/IcsRead.h"
#include "schedule/ImportReport.h"
#include "schedule/ScheduleTable.h"
#include "sources/Dav.h"
#include "sources/Http.h"
#include "sources/SourceStore.h"

// Bringing one source's events into the schedule table: ask the server what changed, fetch only
// that, read the whole last good copy through the calendar reader (its bounded child) and merge
// the rows onto the source's entries by the shared matching rule, so that an unchanged event
// keeps its sent state. A failure of any kind leaves the entries and the last good copy as they
// were.
namespace zentrova::sources {

struct SyncOutcome {
    bool ok = false;
    bool changed = false;  // something was fetched and read; false: one request per calendar
    std::string reason;    // CP932, when !ok
    ImportReport report;   // the calendar reader's notes, rows with no room among them
    int entries = 0;       // the source's entries in the table afterwards
    // The calendars (name, else URL; UTF-8) that the server no longer has while the account's
    // other calendars answer: the source leaves them, and their entries leave the table.
    std::vector<std::string> dropped;
};

// Puts rows (the reader's, in start order) in place of the source's entries: a row matching
// one of them updates it (its sent state stays), the source's entries no row matches leave the
// table, the other rows are added while there is room (the rest are reported TableFull). Other
// sources' entries and the user's are left alone.
void MergeSourceRows(ScheduleTable& table, int source, std::vector<ical::Row>& rows,
                     ImportReport& report);
// Removes every entry of the source.
void RemoveSourceEntries(ScheduleTable& table, int source);
int CountSourceEntries(const ScheduleTable& table, int source);

// The text of a DAV or HTTP failure, CP932.
std::string FailureText(const DavFailure& failure);

class SourceSyncer {
public:
    SourceSyncer(HttpClient& http, ScheduleTable& table, IcsReadOptions options)
        : http_(http), table_(table), options_(std::move(options)) {}

    // Finds the calendars of a new CalDAV source (a feed is its one URL, fetched at its first
    // sync). The reason (CP932) when none can be found, else empty.
    std::string Discover(Source& source, const std::string& password);

    // Syncs the source; its record (markers, last good copy, last result) is updated in place
    // and the table changes only when ok and changed. fetched: a feed's answer already in hand
    // (the GET that told it was a feed), taken instead of asking again.
    SyncOutcome Sync(Source& source, const std::string& password,
                     const HttpResponse* fetched = nullptr);

private:
    DavAccount AccountOf(const Source& source, const std::string& password) const {
        return {http_, source.user, password, SplitUrl(source.url).host, source.trust};
    }
    // Whether the calendar's failure says that the server removed it: a 404 or 410 for a
    // calendar the source found by discovery, while that discovery still works and no longer
    // lists it. A source that names one calendar has nothing to fall back on: it keeps failing.
    bool Gone(const DavAccount& account, const Source& source, const SourceCalendar& calendar,
              const DavFailure& failure, std::optional<Discovery>& discovery);
    std::optional<DavFailure> SyncCalDav(const DavAccount& account, SourceCalendar& calendar,
                                         bool* changed);
    std::optional<DavFailure> SyncFeed(Source& source, const std::string& password,
                                       const HttpResponse* fetched, bool* changed);
    // The time range asked of the server: from yesterday, past the horizon by two days (the
    // reader cuts exactly).
    std::pair<std::string, std::string> Window() const;

    HttpClient& http_;
    ScheduleTable& table_;
    IcsReadOptions options_;
};

}  // namespace zentrova::sources
