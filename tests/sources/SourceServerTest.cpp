/*
 * Runs source discovery and sync end to end against local servers: a CalDAV server started per
 * test and a small feed server for .ics URLs, over plain http or over TLS with a self-signed test
 * certificate. Each case drives a SourceSyncer over a CurlHttpClient and a ScheduleTable, then
 * checks the table through Subjects, the requests counted by the client or logged by the feed
 * server, and the source's encoded record. A wrong password, a stopped server, a deleted calendar,
 * an untrusted certificate, an oversize answer, a spent time budget and a libcurl that cannot load
 * must each leave the last good entries and record in place. Reason texts are compared after
 * converting them from CP932 to UTF-8.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "os/Paths.h"
#include "schedule/ScheduleTable.h"
#include "sources/CurlLibrary.h"
#include "sources/Http.h"
#include "sources/SourceStore.h"
#include "sources/SourceSync.h"
#include "support/CalendarTestServers.h"
#include "support/EnvAndFiles.h"
#include "support/FakeClock.h"
#include "support/SmtpTestServer.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

// Sources against real servers: Debian's radicale for CalDAV, a small feed server for .ics URLs.
// The clock is the test's: the events lie in the week after it, in floating time, so the zone of
// the machine does not matter.
namespace zentrova::testing {
namespace {

using sources::CurlHttpClient;
using sources::HttpRequest;
using sources::HttpResponse;
using sources::Source;
using sources::SourceSyncer;
using sources::SyncOutcome;

// Wraps one VEVENT in a minimal VCALENDAR with CRLF lines; extra goes in as is before END:VEVENT
// and must end in its own CRLF. start has no Z, so the time is floating.
std::string Event(const std::string& uid, const std::string& start, const std::string& summary,
                  const std::string& extra = "") {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:" + start + "\r\nSUMMARY:" + summary + "\r\n" +
           extra + "END:VEVENT\r\nEND:VCALENDAR\r\n";
}

// Renders each entry as month/day hour:00 subject and sorts the strings, so the comparisons ignore
// table order; the sort is textual, which puts 3/16 before 3/2.
std::vector<std::string> Subjects(const ScheduleTable& table) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& e = table.Entries[i];
        out.push_back(std::to_string(e.Start.month) + "/" + std::to_string(e.Start.day) + " " +
                      std::to_string(e.Start.hour) + ":00 " + e.Subject);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Index of the entry with this subject on this day, or -1; picks out one occurrence of a recurring
// event.
int PositionOf(const ScheduleTable& table, const std::string& subject, int day) {
    for (int32_t i = 0; i < table.Count; ++i) {
        if (table.Entries[i].Subject == subject && table.Entries[i].Start.day == day) return i;
    }
    return -1;
}

// A feed source with id 1; an empty trust leaves the certificate to the system store.
Source FeedAt(const std::string& url, sources::HttpTrust trust = {}) {
    Source s;
    s.id = 1;
    s.kind = Source::Kind::Feed;
    s.url = url;
    s.trust = std::move(trust);
    return s;
}

// A table under the test's clock and a syncer over a client of its own: one per case.
struct Syncing {
    // Members are built in declaration order, so the clock exists before the table and the client
    // and table before the syncer that is given them.
    FakeClock clock{2027, 3, 1, 8, 0};
    ScheduleTable table{clock};
    CurlHttpClient http;
    SourceSyncer syncer{http, table, {}};
};

// A source's trust and whether the test certificate passes it.
struct TrustCase {
    const char* name;
    sources::HttpTrust trust;
    // Whether a sync with this trust must succeed against the test certificate.
    bool trusted;
};

class RadicaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        // Each test starts its own server with one account; a failure to start stops the test with
        // the server's reason.
        ASSERT_TRUE(server.Start("alice", "secret", &why)) << why;
    }

    // MKCALENDAR, PUT and DELETE as the user, through the same client.
    long Ask(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& type = "") {
        // Sent through admin, not http, so the requests counted on the syncer's client are those
        // of the sync alone.
        HttpRequest r{method, server.Root() + path, {}, body, "alice", "secret"};
        if (!type.empty()) r.headers.push_back({"Content-Type", type});
        const HttpResponse answer = admin.Send(r);
        // A transport failure gives -1, so a status assertion fails instead of reading a status
        // that never came.
        return answer.failure == HttpResponse::Failure::None ? answer.status : -1;
    }
    void MakeCalendar(const std::string& name, const char* component = "VEVENT") {
        const std::string body =
            std::string(
                "<?xml version=\"1.0\"?><C:mkcalendar xmlns:D=\"DAV:\" "
                "xmlns:C=\"urn:ietf:params:xml:ns:caldav\"><D:set><D:prop>"
                "<D:displayname>") +
            name + "</D:displayname><C:supported-calendar-component-set><C:comp name=\"" +
            component +
            "\"/></C:supported-calendar-component-set></D:prop></D:set>"
            "</C:mkcalendar>";
        // 201 Created is the only success accepted for a new calendar.
        ASSERT_EQ(Ask("MKCALENDAR", "alice/" + name + "/", body, "application/xml"), 201) << name;
    }
    void PutEvent(const std::string& calendar, const std::string& name, const std::string& ics) {
        const long status =
            Ask("PUT", "alice/" + calendar + "/" + name + ".ics", ics, "text/calendar");
        // 201 for a new resource, 204 for an existing one replaced.
        ASSERT_TRUE(status == 201 || status == 204) << status;
    }

    // No kind is set here, unlike the feed sources, and the password is passed to each Discover
    // and Sync call.
    Source NewSource(const std::string& url) {
        Source s;
        s.id = 1;
        s.url = url;
        s.user = "alice";
        return s;
    }

    // Two calendars, a weekly event in one and a single one in the other; and a task list,
    // which holds no events and is not taken.
    void FillTwoCalendars() {
        MakeCalendar("work");
        MakeCalendar("home");
        MakeCalendar("tasks", "VTODO");
        PutEvent("work", "weekly",
                 Event("weekly", "20270302T100000", "Weekly", "RRULE:FREQ=WEEKLY;COUNT=3\r\n"));
        PutEvent("home", "dentist", Event("dentist", "20270304T150000", "Dentist"));
    }

    RadicaleServer server;
    CurlHttpClient admin;
    CurlHttpClient http;
    FakeClock clock{2027, 3, 1, 8, 0};
    ScheduleTable table{clock};
    // Constructed after http and table, which it is given.
    SourceSyncer syncer{http, table, {}};
};

TEST_F(RadicaleTest, FindsTheEventCalendarsFromTheServerRootOrTakesTheOneNamed) {
    FillTwoCalendars();
    Source fromRoot = NewSource(server.Root());
    // An empty reason means discovery succeeded.
    ASSERT_EQ(syncer.Discover(fromRoot, "secret"), "");
    std::vector<std::string> names;
    for (const auto& c : fromRoot.calendars) names.push_back(c.name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"home", "work"})) << "the task list holds no events";

    // A URL naming one calendar yields just that calendar.
    Source one = NewSource(server.Root() + "alice/work/");
    ASSERT_EQ(syncer.Discover(one, "secret"), "");
    ASSERT_EQ(one.calendars.size(), 1u);
    EXPECT_EQ(one.calendars[0].name, "work");
}

TEST_F(RadicaleTest, ChangesAndRemovalsArriveAndSentStatesStayAcrossSyncsAndARestart) {
    FillTwoCalendars();
    TempFolder work;
    Source source = NewSource(server.Root());
    ASSERT_EQ(syncer.Discover(source, "secret"), "");
    // COUNT=3 from 3/2 expands the weekly event to 3/2, 3/9 and 3/16; the dentist adds 3/4.
    SyncOutcome first = syncer.Sync(source, "secret");
    ASSERT_TRUE(first.ok) << first.reason;
    EXPECT_TRUE(first.changed);
    EXPECT_EQ(Subjects(table), (std::vector<std::string>{"3/16 10:00 Weekly", "3/2 10:00 Weekly",
                                                         "3/4 15:00 Dentist", "3/9 10:00 Weekly"}));
    ASSERT_TRUE(table.SaveWorkingCopy(work.Path()));
    // The 3/9 occurrence is marked as mailed; its start and subject will not change, so the next
    // sync must keep the mark.
    ASSERT_TRUE(table.SetSentState(PositionOf(table, "Weekly", 9), 0x0003));

    // The dentist moves, the second occurrence gets a description, the third one is cancelled
    // by a shorter rule.
    PutEvent("home", "dentist", Event("dentist", "20270305T150000", "Dentist"));
    PutEvent("work", "weekly",
             Event("weekly", "20270302T100000", "Weekly",
                   "RRULE:FREQ=WEEKLY;COUNT=2\r\nDESCRIPTION:agenda\r\n"));
    // Both calendars changed, so 2 × 3 = 6 requests are expected.
    const int before = http.Requests();
    SyncOutcome second = syncer.Sync(source, "secret");
    ASSERT_TRUE(second.ok) << second.reason;
    EXPECT_TRUE(second.changed);
    // Per calendar: the marker, the listing, one multiget of what changed.
    EXPECT_EQ(http.Requests() - before, 6);
    // COUNT=2 drops 3/16, and the dentist moves to 3/5.
    EXPECT_EQ(Subjects(table), (std::vector<std::string>{"3/2 10:00 Weekly", "3/5 15:00 Dentist",
                                                         "3/9 10:00 Weekly"}));
    const int kept = PositionOf(table, "Weekly", 9);
    ASSERT_GE(kept, 0);
    EXPECT_EQ(table.Entries[kept].SentState, 0x0003) << "the same occurrence is not mailed again";
    // The kept occurrence takes the new description.
    EXPECT_EQ(table.Entries[kept].Body, "agenda");

    // A restart: the working copy and the source's record, no network needed for the entries.
    ASSERT_TRUE(table.SaveWorkingCopy(work.Path()));
    // The source's record holds the sync markers, so a restarted syncer can ask whether anything
    // changed.
    ASSERT_TRUE(sources::SaveSource(work.Path(), source));
    server.Stop();
    ScheduleTable restarted(clock);
    ASSERT_TRUE(restarted.LoadWorkingCopy(work.Path()));
    EXPECT_EQ(Subjects(restarted), Subjects(table));
    std::vector<Source> stored = sources::LoadSources(work.Path());
    ASSERT_EQ(stored.size(), 1u);
    std::string why;
    ASSERT_TRUE(server.Start("alice", "secret", &why)) << why;
    CurlHttpClient counted;
    // A fresh client, so Requests counts this sync alone.
    SourceSyncer again(counted, restarted, {});
    const SyncOutcome third = again.Sync(stored[0], "secret");
    ASSERT_TRUE(third.ok) << third.reason;
    EXPECT_FALSE(third.changed) << "nothing changed: no fetch, no read";
    EXPECT_EQ(counted.Requests(), 2) << "one question per calendar";
    const int after = PositionOf(restarted, "Weekly", 9);
    ASSERT_GE(after, 0);
    EXPECT_EQ(restarted.Entries[after].SentState, 0x0003);
}

TEST_F(RadicaleTest, AServerThatIsDownOrRefusesThePasswordLeavesTheLastGoodCopy) {
    FillTwoCalendars();
    Source source = NewSource(server.Root());
    ASSERT_EQ(syncer.Discover(source, "secret"), "");
    ASSERT_TRUE(syncer.Sync(source, "secret").ok);
    const std::vector<std::string> good = Subjects(table);
    // The record of the last good sync, to compare with after the failures.
    const std::string record = sources::EncodeSource(source);
    // A change on the server that neither failing sync may bring in.
    PutEvent("home", "dentist", Event("dentist", "20270305T150000", "Moved meanwhile"));

    // A wrong password is answered with 401, and the reason names that status.
    const SyncOutcome refused = syncer.Sync(source, "wrong");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(text::Cp932ToUtf8(refused.reason), "認証に失敗しました（HTTP 401）");
    EXPECT_EQ(Subjects(table), good);

    server.Stop();
    const SyncOutcome down = syncer.Sync(source, "secret");
    EXPECT_FALSE(down.ok);
    EXPECT_NE(text::Cp932ToUtf8(down.reason).find("サーバーに接続できません"), std::string::npos)
        << text::Cp932ToUtf8(down.reason);
    EXPECT_EQ(Subjects(table), good) << "never an empty table";
    EXPECT_FALSE(source.lastOk);
    // Only lastOk and lastResult may differ from the good record; putting back their success
    // values must reproduce it byte for byte.
    Source withoutResult = source;
    withoutResult.lastOk = true;
    withoutResult.lastResult = "OK";
    EXPECT_EQ(sources::EncodeSource(withoutResult), record)
        << "the markers and the copy stay those of the last good sync";
}

TEST_F(RadicaleTest, ACalendarDeletedOnTheServerLeavesTheSourceAndTakesItsEntriesAlong) {
    FillTwoCalendars();
    Source source = NewSource(server.Root());
    ASSERT_EQ(syncer.Discover(source, "secret"), "");
    ASSERT_TRUE(syncer.Sync(source, "secret").ok);
    ASSERT_GE(PositionOf(table, "Weekly", 9), 0);
    table.Entries[PositionOf(table, "Weekly", 9)].SentState = 0x0003;  // as if mailed
    // Only the home calendar goes; discovery of the account still finds work.
    const long deleted = Ask("DELETE", "alice/home/");
    ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;

    // The sync must drop home from the source, list it in dropped and remove the dentist entry.
    const SyncOutcome after = syncer.Sync(source, "secret");
    ASSERT_TRUE(after.ok) << text::Cp932ToUtf8(after.reason);
    EXPECT_TRUE(after.changed);
    EXPECT_EQ(after.dropped, (std::vector<std::string>{"home"}));
    ASSERT_EQ(source.calendars.size(), 1u);
    EXPECT_EQ(source.calendars[0].name, "work");
    EXPECT_EQ(Subjects(table), (std::vector<std::string>{"3/16 10:00 Weekly", "3/2 10:00 Weekly",
                                                         "3/9 10:00 Weekly"}));
    EXPECT_EQ(table.Entries[PositionOf(table, "Weekly", 9)].SentState, 0x0003)
        << "the other calendar's entries keep their progress";

    // Gone for good: the next sync asks the calendar left and nothing more.
    const int before = http.Requests();
    const SyncOutcome next = syncer.Sync(source, "secret");
    ASSERT_TRUE(next.ok) << text::Cp932ToUtf8(next.reason);
    EXPECT_FALSE(next.changed);
    EXPECT_TRUE(next.dropped.empty());
    // 1 = the marker question to work alone, which has not changed.
    EXPECT_EQ(http.Requests() - before, 1);
}

TEST_F(RadicaleTest, ASourceOfOneCalendarThatWasDeletedKeepsFailingAndKeepsItsEntries) {
    FillTwoCalendars();
    // This source names the home calendar itself rather than the account root.
    Source one = NewSource(server.Root() + "alice/home/");
    ASSERT_EQ(syncer.Discover(one, "secret"), "");
    ASSERT_TRUE(syncer.Sync(one, "secret").ok);
    const std::vector<std::string> good = Subjects(table);
    ASSERT_EQ(good, (std::vector<std::string>{"3/4 15:00 Dentist"}));
    const long deleted = Ask("DELETE", "alice/home/");
    ASSERT_TRUE(deleted == 200 || deleted == 204) << deleted;

    // The account's discovery still works (it finds "work"), but the user named this calendar:
    // emptying it silently would hide that the address no longer holds one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const SyncOutcome gone = syncer.Sync(one, "secret");
        EXPECT_FALSE(gone.ok);
        // The reason carries the 404 status of the named calendar.
        EXPECT_EQ(text::Cp932ToUtf8(gone.reason), "カレンダーが見つかりません（HTTP 404）");
        EXPECT_TRUE(gone.dropped.empty());
        EXPECT_EQ(Subjects(table), good);
        EXPECT_EQ(one.calendars.size(), 1u);
    }
}

TEST(IcsFeedTest, AnUnchangedFeedCostsOneRequestAndNoRead) {
    IcsFeedServer feed;
    std::string why;
    ASSERT_TRUE(feed.Start(&why)) << why;
    WriteFile(feed.FeedFile(), Event("f1", "20270303T090000", "Standup"));
    FakeClock clock(2027, 3, 1, 8, 0);
    ScheduleTable table(clock);
    CurlHttpClient http;
    SourceSyncer syncer(http, table, {});
    Source source;
    source.id = 2;
    source.kind = Source::Kind::Feed;
    source.url = feed.Url("/feed.ics");
    // A feed needs no password, so an empty one is passed.
    ASSERT_EQ(syncer.Discover(source, ""), "");
    const SyncOutcome first = syncer.Sync(source, "");
    ASSERT_TRUE(first.ok) << first.reason;
    EXPECT_EQ(Subjects(table), (std::vector<std::string>{"3/3 9:00 Standup"}));
    // Marked as mailed directly, to see whether the later syncs keep it.
    table.Entries[0].SentState = 0x0001;  // as if mailed

    const SyncOutcome second = syncer.Sync(source, "");
    ASSERT_TRUE(second.ok) << second.reason;
    EXPECT_FALSE(second.changed);
    // The report's encoding keeps its default Cp932, as no ICS was read on a 304.
    EXPECT_EQ(second.report.encoding, CsvEncoding::Cp932) << "the reader never ran";
    // The server answered the second GET with 304 Not Modified, so the syncer's request was
    // conditional on the first answer.
    EXPECT_EQ(feed.Requests(), "GET /feed.ics 200\nGET /feed.ics 304\n");
    EXPECT_EQ(table.Entries[0].SentState, 0x0001);

    WriteFile(feed.FeedFile(),
              Event("f1", "20270303T090000", "Standup") + Event("f2", "20270304T090000", "Review"));
    // Adding f2 changes the file, so this sync fetches and merges, and Standup keeps its sent
    // state.
    const SyncOutcome third = syncer.Sync(source, "");
    ASSERT_TRUE(third.ok) << third.reason;
    EXPECT_TRUE(third.changed);
    EXPECT_EQ(Subjects(table), (std::vector<std::string>{"3/3 9:00 Standup", "3/4 9:00 Review"}));
    EXPECT_EQ(table.Entries[PositionOf(table, "Standup", 3)].SentState, 0x0001);
}

TEST(HttpBoundsTest, RedirectLoopsLargeAnswersAndPlainPasswordsAreRefused) {
    IcsFeedServer feed;
    std::string why;
    ASSERT_TRUE(feed.Start(&why)) << why;
    sources::HttpLimits limits;
    // A 1 MiB bound, which the /big answer exceeds.
    limits.responseBytes = 1 << 20;
    CurlHttpClient http(limits);
    EXPECT_EQ(http.Send({"GET", feed.Url("/loop"), {}, {}, {}, {}}).failure,
              HttpResponse::Failure::TooManyRedirects);
    // The loop is followed limits.redirects times, so the client counts that many requests plus
    // the first.
    EXPECT_EQ(http.Requests(), limits.redirects + 1);
    EXPECT_EQ(http.Send({"GET", feed.Url("/big"), {}, {}, {}, {}}).failure,
              HttpResponse::Failure::TooLarge);
    // Another machine over plain http never gets the password: refused before any connection.
    const std::string host = NonLoopbackAddress().value_or("192.0.2.1");
    const int before = http.Requests();
    EXPECT_EQ(
        http.Send({"GET", "http://" + host + ":9/cal.ics", {}, {}, "alice", "secret"}).failure,
        HttpResponse::Failure::PlainCredentials);
    // The refused attempt is still counted as a request.
    EXPECT_EQ(http.Requests(), before + 1);
    // This machine may: a test server, a local proxy.
    EXPECT_EQ(http.Send({"GET", feed.Url("/feed.ics"), {}, {}, "alice", "secret"}).failure,
              HttpResponse::Failure::None);
}

// The self-signed test certificate over https: the source trusts it only by its own choice (a
// pin, a CA file), and a failed check names the certificate so that the user can pin it.
TEST(TlsFeedTest, TheServerIsTrustedByThePinOrCaFileOfTheSourceAndElseNamedForPinning) {
    IcsFeedServer feed;
    std::string why;
    const std::string& certificate = SmtpTestServer::CertificateFile();
    ASSERT_TRUE(feed.StartTls(certificate, SmtpTestServer::KeyFile(), &why)) << why;
    WriteFile(feed.FeedFile(), Event("t1", "20270303T090000", "Secure"));
    // 32 bytes as colon-separated hex pairs: 32 × 2 + 31 = 95 characters.
    const std::string seen = CertificateFingerprint(certificate);
    ASSERT_EQ(seen.size(), 95u) << seen;
    std::string lowered = seen;
    // A lower-case copy, to check that a pin matches whatever its case.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string otherPin = seen;
    // Changing only the first character gives a pin of the same form that matches no certificate.
    otherPin[0] = otherPin[0] == 'A' ? 'B' : 'A';

    // Each trust is given as a CA file and a pin, in that order.
    const TrustCase cases[] = {
        {"the system store", {}, false},
        {"the certificate's pin", {"", seen}, true},
        {"the pin as typed, lower case", {"", lowered}, true},
        {"the CA file that signed it", {certificate, ""}, true},
        {"another certificate's pin", {"", otherPin}, false},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh table, client and syncer per case, so entries or connections cannot carry from
        // one case into the next.
        Syncing at;
        Source source = FeedAt(feed.Url("/feed.ics"), c.trust);
        ASSERT_EQ(at.syncer.Discover(source, ""), "");
        const SyncOutcome outcome = at.syncer.Sync(source, "");
        const std::string reason = text::Cp932ToUtf8(outcome.reason);
        EXPECT_EQ(outcome.ok, c.trusted) << reason;
        if (c.trusted) {
            EXPECT_EQ(Subjects(at.table), (std::vector<std::string>{"3/3 9:00 Secure"}));
        } else {
            EXPECT_EQ(at.table.Count, 0);
            EXPECT_NE(reason.find("サーバーの証明書を確認できません"), std::string::npos) << reason;
            EXPECT_NE(reason.find("SHA-256: " + seen), std::string::npos) << reason;
        }
    }
}

// A CalDAV account over https: the source's trust goes with every request of its discovery and
// its sync, not only with a feed's one GET.
TEST(TlsCalDavTest, DiscoveryAndSyncUseTheSourcesTrust) {
    RadicaleServer server;
    std::string why;
    const std::string& certificate = SmtpTestServer::CertificateFile();
    ASSERT_TRUE(server.StartTls("alice", "secret", certificate, SmtpTestServer::KeyFile(), &why))
        << why;
    const std::string seen = CertificateFingerprint(certificate);
    CurlHttpClient admin;
    // The setup requests trust the test certificate through its CA file.
    HttpRequest make{"MKCALENDAR", server.Root() + "alice/work/", {}, {}, "alice", "secret"};
    make.trust.caFile = certificate;
    ASSERT_EQ(admin.Send(make).status, 201);
    HttpRequest put{"PUT",
                    server.Root() + "alice/work/e.ics",
                    {{"Content-Type", "text/calendar"}},
                    Event("e1", "20270303T090000", "Encrypted"),
                    "alice",
                    "secret"};
    put.trust.caFile = certificate;
    ASSERT_EQ(admin.Send(put).status, 201);

    const TrustCase cases[] = {
        {"the system store", {}, false},
        {"the CA file", {certificate, ""}, true},
        {"the pin", {"", seen}, true},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        Syncing at;
        Source source;
        source.id = 1;
        source.url = server.Root();
        source.user = "alice";
        source.trust = c.trust;
        // Without trust discovery already fails, so an untrusted case stops here after checking
        // that the fingerprint is named.
        const std::string found = text::Cp932ToUtf8(at.syncer.Discover(source, "secret"));
        if (!c.trusted) {
            EXPECT_NE(found.find("SHA-256: " + seen), std::string::npos) << found;
            continue;
        }
        ASSERT_EQ(found, "");
        const SyncOutcome outcome = at.syncer.Sync(source, "secret");
        ASSERT_TRUE(outcome.ok) << text::Cp932ToUtf8(outcome.reason);
        EXPECT_EQ(Subjects(at.table), (std::vector<std::string>{"3/3 9:00 Encrypted"}));
    }
}

// What one sync may cost: an answer past the size bound and a request past the time budget are
// refused before anything is read, and the table and the record keep the last good copy.
TEST(FeedBudgetTest, AnAnswerTooLargeOrASyncPastItsBudgetKeepsTheLastGoodCopy) {
    // A 64 KiB bound on any answer.
    constexpr std::size_t kBound = 64 << 10;
    const struct {
        const char* name;
        std::size_t feedBytes;    // of the changed feed
        long secondsAfterBudget;  // how far past the budget's start the sync asks
        const char* reason;
        const char* requestsAfter;  // what the server saw of the failed sync
    } cases[] = {
        {"too large", kBound + 1, 0, "サーバーの応答が大きすぎます", "GET /feed.ics 200\n"},
        {"past the budget", 100, sources::kSyncBudgetSeconds, "サーバーが応答しません（時間切れ）",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IcsFeedServer feed;
        std::string why;
        ASSERT_TRUE(feed.Start(&why)) << why;
        WriteFile(feed.FeedFile(), Event("b1", "20270303T090000", "Kept"));
        FakeClock clock(2027, 3, 1, 8, 0);
        ScheduleTable table(clock);
        // The client reads time from now, so the test moves it past the budget without waiting.
        std::chrono::steady_clock::time_point now{};
        sources::HttpLimits limits;
        limits.responseBytes = kBound;
        CurlHttpClient http(limits, [&now] { return now; });
        SourceSyncer syncer(http, table, {});
        Source source = FeedAt(feed.Url("/feed.ics"));
        // The budget starts at the current value of now, the clock's epoch.
        http.StartBudget(sources::kSyncBudgetSeconds);
        ASSERT_TRUE(syncer.Sync(source, "").ok);
        const std::string record = sources::EncodeSource(source);
        const std::string requestsBefore = feed.Requests();

        // The description is padded by feedBytes x's: over the bound in the first case, small in
        // the second.
        const std::string padding = "DESCRIPTION:" + std::string(c.feedBytes, 'x') + "\r\n";
        WriteFile(feed.FeedFile(), Event("b1", "20270303T090000", "Changed", padding));
        // 0 in the first case; in the second the clock reaches the budget's end, so the client
        // must refuse to send.
        now += std::chrono::seconds(c.secondsAfterBudget);
        const SyncOutcome outcome = syncer.Sync(source, "");
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(text::Cp932ToUtf8(outcome.reason), c.reason);
        // Too large: the GET was answered 200 and its body refused; past the budget: no request
        // reached the server.
        EXPECT_EQ(feed.Requests(), requestsBefore + c.requestsAfter);
        EXPECT_EQ(Subjects(table), (std::vector<std::string>{"3/3 9:00 Kept"}));
        Source withoutResult = source;
        withoutResult.lastOk = true;
        withoutResult.lastResult = "OK";
        EXPECT_EQ(sources::EncodeSource(withoutResult), record);
    }
}

// libcurl is loaded by the first request. When it cannot be (not installed, or a library without
// its functions), each sync fails with the loader's reason, asks the server nothing and keeps the
// last good copy.
TEST(CurlLoadTest, ALibcurlThatCannotBeLoadedFailsTheSyncAndKeepsTheLastGoodCopy) {
    const struct {
        const char* file;
        const char* said;  // in the loader's reason
    } cases[] = {
        {"libzentrova-no-such-curl.so.4", "libzentrova-no-such-curl.so.4"},
        // The C library every program has: loaded, but it lacks curl's functions.
        {"libc.so.6", "curl_global_init"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        IcsFeedServer feed;
        std::string why;
        ASSERT_TRUE(feed.Start(&why)) << why;
        WriteFile(feed.FeedFile(), Event("k1", "20270303T090000", "Kept"));
        FakeClock clock(2027, 3, 1, 8, 0);
        ScheduleTable table(clock);
        CurlHttpClient http;
        Source source = FeedAt(feed.Url("/feed.ics"));
        ASSERT_TRUE(SourceSyncer(http, table, {}).Sync(source, "").ok);
        const std::string record = sources::EncodeSource(source);
        const std::string requestsBefore = feed.Requests();

        // A loader for the named file; Functions is null when the file cannot be opened or lacks
        // curl's functions, and Problem says which.
        const sources::CurlLibrary missing(c.file);
        ASSERT_EQ(missing.Functions(), nullptr);
        EXPECT_NE(missing.Problem().find(c.said), std::string::npos) << missing.Problem();
        // The client is given this loader instead of its default one.
        CurlHttpClient unloaded({}, {}, &missing);
        WriteFile(feed.FeedFile(), Event("k1", "20270303T090000", "Changed"));
        const SyncOutcome outcome = SourceSyncer(unloaded, table, {}).Sync(source, "");
        EXPECT_FALSE(outcome.ok);
        // The reason embeds the loader's own problem text.
        EXPECT_EQ(text::Cp932ToUtf8(outcome.reason),
                  "通信ライブラリ libcurl を読み込めません（" + missing.Problem() + "）");
        // The failure comes before any request, so the server's log is unchanged.
        EXPECT_EQ(feed.Requests(), requestsBefore) << "no request went out";
        EXPECT_EQ(Subjects(table), (std::vector<std::string>{"3/3 9:00 Kept"}));
        Source withoutResult = source;
        withoutResult.lastOk = true;
        withoutResult.lastResult = "OK";
        EXPECT_EQ(sources::EncodeSource(withoutResult), record);
    }
}

}  // namespace
}  // namespace zentrova::testing
