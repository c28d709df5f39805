/*
 * Brings a source's cached calendar data up to date over HTTP or CalDAV and folds its events into
 * the schedule table as entries carrying the source's number. Sync works on a copy of the Source:
 * SyncFeed, or SyncCalDav per calendar, fetches only what changed, Gone drops calendars the server
 * no longer lists, and when anything changed all cached events are joined into one calendar text,
 * expanded into rows and merged by MergeSourceRows. The copy replaces the record only when every
 * step went well, so a failure keeps the cached events and markers the table's entries were read
 * from. FailureText turns a failure into the CP932 line kept as the latest result.
 */
#include "sources/SourceSync.h"

#include <algorithm>
#include <map>

#include "schedule/Calendar.h"
#include "schedule/EntryMatch.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova::sources {
namespace {

// How many events one calendar-multiget asks for.
constexpr std::size_t kFetchBatch = 200;

// Midnight UTC of the day in the basic iCalendar form, e.g. "20240105T000000Z", as a CalDAV time
// range takes it.
std::string UtcDay(int32_t dayNumber) {
    int year = 0, month = 0, day = 0;
    schedule::DateFromDayNumber(dayNumber, &year, &month, &day);
    return text::Format("%04d%02d%02dT000000Z", year, month, day);
}

// All events of the source as one stream of calendars, which the reader takes as one file.
std::string Concatenate(const Source& source) {
    std::string all;
    for (const SourceCalendar& c : source.calendars) {
        for (const CachedEvent& e : c.events) {
            all += e.data;
            // A CRLF follows any piece that does not end in LF, so the next event's text begins on
            // its own line.
            if (!all.empty() && all.back() != '\n') all += "\r\n";
        }
    }
    return all;
}

}  // namespace

// Replaces the source's entries by the rows while keeping entries that still match: with entries A
// and B of source 2 and rows A' and C, A' is taken onto A, B leaves, C is appended, and rowsTaken
// rises by 2.
void MergeSourceRows(ScheduleTable& table, int source, std::vector<ical::Row>& rows,
                     ImportReport& report) {
    auto& entries = table.Entries;
    // Marks left from earlier would keep entries in the compaction below; after clearing, only
    // marks set during this merge count.
    for (int32_t i = 0; i < table.Count; ++i) entries[i].Options &= ~ImportMark;
    // First the rows that match an entry, so that the entries no row matches leave before new
    // rows need room: a moved event takes the slot its old time gave up.
    std::vector<bool> taken(rows.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        ScheduleEntry& row = rows[r].entry;
        // Every row carries the source's number and none of the mark it came with, so FindMatch
        // compares it as an entry of this source.
        row.Options = WithSource(row.Options & ~ImportMark, source);
        const int32_t k = schedule::FindMatch(entries.data(), table.Count, row);
        if (k < 0) continue;
        schedule::TakeOnto(entries[k], row);
        taken[r] = true;
        ++report.rowsTaken;
    }
    int32_t w = 0;
    // Stable in-place compaction: entries of other sources all stay, and an entry of this source
    // stays only when it was marked since the clearing above, i.e. matched in the first pass.
    for (int32_t i = 0; i < table.Count; ++i) {
        const bool keep =
            SourceOf(entries[i].Options) != source || (entries[i].Options & ImportMark);
        if (!keep) continue;
        if (w != i) entries[w] = std::move(entries[i]);
        ++w;
    }
    table.Count = w;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (taken[r]) continue;
        ScheduleEntry& row = rows[r].entry;
        // Two occurrences alike in one calendar are one entry, as in a file.
        if (const int32_t k = schedule::FindMatch(entries.data(), table.Count, row); k >= 0) {
            schedule::TakeOnto(entries[k], row);
        } else if (table.Count >= ScheduleTable::ScheduleCapacity) {
            // A row that finds no room is reported as TableFull and not counted; rows placed
            // before it stay.
            report.rows.push_back({0, RowProblem::TableFull, std::move(rows[r].label)});
            continue;
        } else {
            // A new entry starts with no sent state, whatever the row carried.
            row.SentState = 0;
            row.TestSentState = 0;
            row.SentStateLine = -1;
            row.Options |= ImportMark;
            entries[table.Count++] = std::move(row);
        }
        ++report.rowsTaken;
    }
    // The marks are cleared again so none outlives this merge.
    for (int32_t i = 0; i < table.Count; ++i) {
        if (SourceOf(entries[i].Options) == source) entries[i].Options &= ~ImportMark;
    }
    report.end = ReadEnd::EndOfFile;
}

void RemoveSourceEntries(ScheduleTable& table, int source) {
    // The same stable compaction as in MergeSourceRows: the remaining entries keep their order.
    int32_t w = 0;
    for (int32_t i = 0; i < table.Count; ++i) {
        if (SourceOf(table.Entries[i].Options) == source) continue;
        if (w != i) table.Entries[w] = std::move(table.Entries[i]);
        ++w;
    }
    table.Count = w;
}

int CountSourceEntries(const ScheduleTable& table, int source) {
    int n = 0;
    for (int32_t i = 0; i < table.Count; ++i) n += SourceOf(table.Entries[i].Options) == source;
    return n;
}

std::string FailureText(const DavFailure& f) {
    using F = HttpResponse::Failure;
    // A failure with no transport problem is an HTTP status: 401 or 403 get the authentication
    // line, 404 or 410 the not-found line, any other status the general server-error line.
    switch (f.failure) {
        case F::None:
            if (f.status == 401 || f.status == 403)
                return text::Format("認証に失敗しました（HTTP %ld）"_sjf, f.status);
            if (f.status == 404 || f.status == 410)
                return text::Format("カレンダーが見つかりません（HTTP %ld）"_sjf, f.status);
            return text::Format("サーバーがエラーを返しました（HTTP %ld）"_sjf, f.status);
        case F::Connect:
            return text::Format("サーバーに接続できません（%s）"_sjf, f.detail.c_str());
        case F::TimedOut:
            return "サーバーが応答しません（時間切れ）"_sj;
        case F::TooLarge:
            return "サーバーの応答が大きすぎます"_sj;
        case F::Certificate:
            // When the failure carries a SHA-256 fingerprint, the line shows it after the detail.
            if (f.fingerprint.empty())
                return text::Format("サーバーの証明書を確認できません（%s）"_sjf, f.detail.c_str());
            return text::Format("サーバーの証明書を確認できません（%s）。SHA-256: %s"_sjf,
                                f.detail.c_str(), f.fingerprint.c_str());
        case F::Downgrade:
            return "https から http への転送は受け付けません"_sj;
        case F::TooManyRedirects:
            return "転送が多すぎます"_sj;
        case F::PlainCredentials:
            return "暗号化されていない接続ではパスワードを送りません"_sj;
        case F::BadUrl:
            return "URL が正しくありません"_sj;
        case F::Library:
            return text::Format("通信ライブラリ libcurl を読み込めません（%s）"_sjf,
                                f.detail.c_str());
        // Other, and any value not listed, reaches the general line after the switch.
        case F::Other:
            break;
    }
    return text::Format("通信に失敗しました（%s）"_sjf, f.detail.c_str());
}

std::pair<std::string, std::string> SourceSyncer::Window() const {
    const int32_t today = schedule::DayNumber(table_.clock().Now());
    // From yesterday to the horizon plus two days: with horizonWeeks 4 and today day N, the range
    // is N-1 to N+30.
    return {UtcDay(today - 1), UtcDay(today + options_.horizonWeeks * 7 + 2)};
}

// Returns empty on success, else a CP932 reason with the calendars left as they were. A feed makes
// no request; a CalDAV source has its calendar list replaced whole, so the markers and cached
// events are lost and the next sync queries every calendar in full.
std::string SourceSyncer::Discover(Source& source, const std::string& password) {
    if (source.kind == Source::Kind::Feed) {
        if (source.calendars.empty()) source.calendars.push_back({source.url, {}, {}, {}, {}, {}});
        return {};
    }
    const DavAccount account = AccountOf(source, password);
    const Discovery found = sources::Discover(account, source.url);
    if (found.failure) return FailureText(*found.failure);
    if (found.calendars.empty()) return "予定を入れるカレンダーが有りません"_sj;
    source.calendars.clear();
    for (const DavCalendar& c : found.calendars)
        source.calendars.push_back({c.url, c.name, {}, {}, {}, {}});
    return {};
}

std::optional<DavFailure> SourceSyncer::SyncCalDav(const DavAccount& account,
                                                   SourceCalendar& calendar, bool* changed) {
    const auto [from, to] = Window();
    const std::string window = from + "/" + to;
    // One request decides whether anything changed: a non-empty marker equal to the stored one,
    // with the same window, leaves the calendar untouched; an empty marker always leads to a full
    // query.
    const Marker marker = ChangeMarker(account, calendar.url);
    if (marker.failure) return marker.failure;
    if (!marker.value.empty() && marker.value == calendar.marker && window == calendar.window)
        return std::nullopt;
    const Listing listing = QueryEvents(account, calendar.url, from, to);
    if (listing.failure) return listing.failure;
    std::map<std::string, const CachedEvent*> known;
    // Pointers into calendar.events stay valid because that vector is not touched until the end.
    for (const CachedEvent& e : calendar.events) known[e.href] = &e;
    std::vector<CachedEvent> events;
    std::vector<std::string> wanted;
    for (const DavResponse& r : listing.items) {
        const auto it = known.find(r.href);
        // A cached event is reused only when the server gives a non-empty ETag equal to the stored
        // one; others are fetched, and cached events missing from the listing are dropped.
        if (it != known.end() && !r.etag.empty() && it->second->etag == r.etag) {
            events.push_back(*it->second);
        } else {
            wanted.push_back(r.href);
        }
    }
    // Fetched in batches of kFetchBatch: 450 wanted events take requests of 200, 200 and 50. A
    // failing batch returns before the calendar is changed.
    for (std::size_t at = 0; at < wanted.size(); at += kFetchBatch) {
        const std::vector<std::string> batch(
            wanted.begin() + static_cast<std::ptrdiff_t>(at),
            wanted.begin() +
                static_cast<std::ptrdiff_t>(std::min(wanted.size(), at + kFetchBatch)));
        const Listing fetched = FetchEvents(account, calendar.url, batch);
        if (fetched.failure) return fetched.failure;
        for (const DavResponse& r : fetched.items)
            events.push_back({r.href, r.etag, r.calendarData});
    }
    *changed = *changed || events.size() != calendar.events.size() || !wanted.empty() ||
               calendar.window != window;
    calendar.events = std::move(events);
    calendar.marker = marker.value;
    calendar.window = window;
    return std::nullopt;
}

bool SourceSyncer::Gone(const DavAccount& account, const Source& source,
                        const SourceCalendar& calendar, const DavFailure& failure,
                        std::optional<Discovery>& discovery) {
    // Only a plain 404 or 410 can mean a calendar is gone; a transport failure or any other status
    // cannot.
    if (failure.failure != HttpResponse::Failure::None ||
        (failure.status != 404 && failure.status != 410)) {
        return false;
    }
    // A source whose only calendar sits at the source's own URL is never judged gone.
    if (source.calendars.size() == 1 && SamePath(source.calendars.front().url, source.url))
        return false;
    // Discovery is asked at most once per Sync through the caller's optional; when it fails
    // nothing is dropped.
    if (!discovery) discovery = sources::Discover(account, source.url);
    if (discovery->failure) return false;
    return std::none_of(
        discovery->calendars.begin(), discovery->calendars.end(),
        [&calendar](const DavCalendar& c) { return SamePath(c.url, calendar.url); });
}

std::optional<DavFailure> SourceSyncer::SyncFeed(Source& source, const std::string& password,
                                                 const HttpResponse* fetched, bool* changed) {
    if (source.calendars.empty()) source.calendars.push_back({source.url, {}, {}, {}, {}, {}});
    SourceCalendar& feed = source.calendars.front();
    HttpRequest request;
    request.url = source.url;
    request.user = source.user;
    request.password = password;
    request.trust = source.trust;
    // An unchanged feed is one request and no read: the validators of the copy we hold.
    if (!feed.events.empty()) {
        // Validators are sent only when a copy is held, since a 304 keeps what is held and would
        // leave an empty feed with nothing.
        if (!feed.marker.empty()) request.headers.push_back({"If-None-Match", feed.marker});
        if (!feed.lastModified.empty())
            request.headers.push_back({"If-Modified-Since", feed.lastModified});
    }
    // An answer handed in from Add is used in place of sending the request.
    const HttpResponse response = fetched ? *fetched : http_.Send(request);
    // A 304 leaves the feed and the changed flag as they are.
    if (response.failure == HttpResponse::Failure::None && response.status == 304)
        return std::nullopt;
    if (!response.Ok())
        return DavFailure{response.failure, response.status, response.detail, response.fingerprint};
    feed.marker = response.etag;
    feed.lastModified = response.lastModified;
    // The whole body is kept as one event under the source URL; its ETag and Last-Modified become
    // the next request's validators, empty when the server sent none.
    feed.events = {{source.url, response.etag, response.body}};
    *changed = true;
    return std::nullopt;
}

SyncOutcome SourceSyncer::Sync(Source& source, const std::string& password,
                               const HttpResponse* fetched) {
    SyncOutcome outcome;
    // Set on the record before any work, so the attempt's time is kept on failure too.
    source.lastSync = schedule::FormatDateTime(table_.clock().Now());
    // The record changes only once the whole sync went well: a failure keeps the last good copy,
    // and its markers, which the entries in the table were read from.
    Source next = source;
    bool changed = false;
    std::optional<DavFailure> failure;
    if (next.kind == Source::Kind::Feed) {
        failure = SyncFeed(next, password, fetched, &changed);
    } else {
        const DavAccount account = AccountOf(next, password);
        std::optional<Discovery> discovery;  // asked once, at the first calendar gone
        // A gone calendar is erased and the loop goes on from the next one; any other failure
        // stops it, discarding what earlier calendars fetched together with next.
        for (auto calendar = next.calendars.begin(); calendar != next.calendars.end();) {
            failure = SyncCalDav(account, *calendar, &changed);
            if (failure && Gone(account, next, *calendar, *failure, discovery)) {
                outcome.dropped.push_back(calendar->name.empty() ? calendar->url : calendar->name);
                calendar = next.calendars.erase(calendar);
                changed = true;
                failure.reset();
                continue;
            }
            if (failure) break;
            ++calendar;
        }
    }
    if (failure) {
        outcome.reason = FailureText(*failure);
    } else if (changed) {
        // Every event of the source is read again even when one calendar changed, because the
        // merge replaces all of the source's entries.
        const std::string all = Concatenate(next);
        std::optional<std::vector<ical::Row>> rows =
            all.empty() ? std::nullopt
                        : ical::ExpandBytes(table_, all, 0, options_, outcome.report);
        if (rows) {
            MergeSourceRows(table_, next.id, *rows, outcome.report);
            outcome.ok = true;
        } else if (all.empty()) {
            // A calendar with no event in the window: nothing to read, every entry leaves.
            std::vector<ical::Row> none;
            MergeSourceRows(table_, next.id, none, outcome.report);
            outcome.ok = true;
        } else {
            outcome.reason =
                "カレンダーを読み込めません："_sj + schedule::OutcomeLine(outcome.report);
        }
    } else {
        // Nothing changed: the table is not touched.
        outcome.ok = true;
    }
    outcome.changed = outcome.ok && changed;
    if (!outcome.ok) outcome.dropped.clear();  // the record keeps them until a sync goes well
    if (outcome.ok) {
        next.lastSync = source.lastSync;
        // Only on success does the copy replace the record; a failure changes only lastSync,
        // lastOk and lastResult.
        source = std::move(next);
    }
    source.lastOk = outcome.ok;
    source.lastResult = outcome.ok ? std::string("OK") : outcome.reason;
    // Counted after any merge, so it gives the source's entries in the table as they now stand.
    outcome.entries = CountSourceEntries(table_, source.id);
    return outcome;
}

}  // namespace zentrova::sources
