/*
 * Runs zentrova-cli's source commands as whole processes against a calendar server and a local
 * feed server, both started for each test. CliSource's SetUp starts the calendar server with one
 * user, creates one calendar with curl and uploads one event dated three days ahead, so each of
 * its tests begins with a server holding exactly that event. Each Run then spawns the program in
 * the fixture's home, and the assertions read the exit code, stdout, stderr and the files it
 * leaves. CliFeedSource starts nothing itself: each of its tests starts the feed server, over http
 * or TLS, and writes the feed file before adding the source. In these expectations exit 0 is
 * success, 1 a failed operation and 2 a malformed command line.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <string>
#include <vector>

#include "CliFixture.h"
#include "support/CalendarTestServers.h"
#include "support/EnvAndFiles.h"
#include "support/SmtpTestServer.h"

// zentrova-cli source against a real CalDAV server (radicale): add with the password on
// standard input, list, sync, a server that has stopped, a calendar deleted on it, remove; the
// user's own file never gets the source's events. Feeds against the local feed server, over
// https with a self-signed certificate for the trust options.
namespace zentrova::testing {
namespace {

// Builds a minimal iCalendar object holding one VEVENT, with every line ended by CRLF; start is a
// local time with no zone in the basic form yyyymmddThhmmss, as InThreeDays makes it, and the
// DTSTAMP stays fixed for every event.
std::string Event(const std::string& uid, const std::string& start, const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\nUID:" + uid +
           "\r\nDTSTAMP:20270101T000000Z\r\nDTSTART:" + start + "\r\nSUMMARY:" + summary +
           "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}

// A start three days from now, within any horizon: the program runs on the real clock.
std::string InThreeDays() {
    // Adds 3 × 86400 = 259200 seconds; a daylight-saving change in between moves the local clock
    // by an hour at most, and the hour is not taken from the clock anyway.
    const std::time_t t = std::time(nullptr) + 3 * 86400;
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    // Only the date comes from the clock: the time part is the literal T100000, so the event
    // always starts at 10:00 local time; the text is 15 characters, well inside the 32-byte
    // buffer.
    std::strftime(text, sizeof text, "%Y%m%dT100000", &local);
    return text;
}

// Adds a running calendar server, holding one calendar with one event, to the home that the Cli
// fixture sets up.
class CliSource : public Cli {
protected:
    void SetUp() override {
        // The base fixture's setup runs first, so its folder and environment exist before the
        // server starts and curl writes into folder_.
        Cli::SetUp();
        std::string why;
        ASSERT_TRUE(server_.Start("alice", "s3cret-pw", &why)) << why;
        // MKCALENDAR creates the calendar collection work under the user's root; only 201 Created
        // is accepted, so a collection left over from an earlier run would stop the test here.
        ASSERT_EQ(Curl({"-X", "MKCALENDAR", server_.Root() + "alice/work/"}), "201");
        // curl -T sends a PUT with the body of folder_/e.ics, which Curl writes from its upload
        // argument before starting curl.
        ASSERT_EQ(Curl({"-T", folder_ / "e.ics", "-H", "Content-Type: text/calendar",
                        server_.Root() + "alice/work/e.ics"},
                       Event("e1", InThreeDays(), "Remote review")),
                  "201");
    }
    // curl as the calendar's owner; its HTTP status.
    std::string Curl(std::vector<std::string> args, const std::string& upload = "") {
        // The body file is overwritten only when there is a body, so a call without one never
        // sends a stale upload unless its arguments name the file.
        if (!upload.empty()) std::ofstream(folder_ / "e.ics", std::ios::binary) << upload;
        // These options go in front of the caller's: -s silences progress, -o /dev/null drops the
        // response body and -w prints only the status code, so stdout is just the three digits the
        // tests compare.
        args.insert(args.begin(),
                    {"-s", "-o", "/dev/null", "-w", "%{http_code}", "-u", "alice:s3cret-pw"});
        // A curl that cannot be started yields an empty string, which never equals a status such
        // as "201"; a refused connection makes curl print 000.
        return RunProgram("/usr/bin/curl", args, env_, "").out;
    }

    // One server per test, started in SetUp; the first test stops it partway to see how sync
    // behaves with no server.
    RadicaleServer server_;
};

TEST_F(CliSource, AddListSyncAndRemoveKeepTheEventsOutOfTheUsersFile) {
    // The password goes on standard input with its newline, never among the arguments.
    const CliResult added =
        Run({"source", "add", server_.Root(), "--user", "alice"}, "s3cret-pw\n");
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // The new source's number stands alone on its own line; the first source in a fresh home gets
    // 1.
    EXPECT_NE(added.out.find("\n1\n"), std::string::npos) << added.out;
    EXPECT_NE(added.out.find("カレンダーを同期しました"), std::string::npos) << added.out;
    // Neither the profile nor the source's own data file may hold the password in plain text.
    EXPECT_EQ(FileText(ProfileFile()).find("s3cret-pw"), std::string::npos) << "never in clear";
    EXPECT_EQ(FileText(DataFolder() + "/$$$_Source_1.dat").find("s3cret-pw"), std::string::npos);

    const CliResult listed = Run({"source", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    // rfind with position 0 is a starts-with check: the first row begins with the number, the root
    // URL and the calendar path, separated by tabs.
    EXPECT_EQ(listed.out.rfind("1\t" + server_.Root() + "\talice/work\t", 0), 0u) << listed.out;
    EXPECT_NE(listed.out.find("\tOK\n"), std::string::npos) << listed.out;
    // The source's event reaches the schedule that list prints.
    EXPECT_NE(Run({"list"}).out.find("Remote review"), std::string::npos);

    // The user's own file: saved without the source's event, read back with it still there.
    const std::string mine = WriteFixture("mine.csv", kFixture);
    // The user's schedule is imported and then saved over the same file, so the saved text shows
    // exactly what save writes.
    ASSERT_EQ(Run({"import", "new", mine}).exitCode, 0);
    ASSERT_EQ(Run({"save", mine}).exitCode, 0);
    EXPECT_EQ(FileText(mine).find("Remote review"), std::string::npos);
    // list still shows the remote event after the save, so it is kept apart from the user's rows
    // rather than lost.
    EXPECT_NE(Run({"list"}).out.find("Remote review"), std::string::npos);

    // A sync by number succeeds while the server runs, so the copy checked below comes from a good
    // sync.
    EXPECT_EQ(Run({"source", "sync", "1"}).exitCode, 0);
    server_.Stop();
    const CliResult down = Run({"source", "sync"});
    // With the server stopped, a sync of all sources exits 1 and names the failing source by its
    // number on stderr.
    EXPECT_EQ(down.exitCode, 1);
    EXPECT_NE(down.err.find("source 1: サーバーに接続できません"), std::string::npos) << down.err;
    EXPECT_NE(Run({"list"}).out.find("Remote review"), std::string::npos) << "the last good copy";
    // The failure is also kept as the source's state, which source list shows.
    EXPECT_NE(Run({"source", "list"}).out.find("サーバーに接続できません"), std::string::npos);

    ASSERT_EQ(Run({"source", "remove", "1"}).exitCode, 0);
    const CliResult none = Run({"source", "list"});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "") << "the listing stays rows only, for scripts and the completion";
    // With no sources left, the exit is still 0 and the note that nothing is registered goes to
    // stderr.
    EXPECT_NE(none.err.find("カレンダーの登録は有りません"), std::string::npos) << none.err;
    // Removing the source takes its event out of the schedule, while the rows imported from the
    // user's file stay.
    EXPECT_EQ(Run({"list"}).out.find("Remote review"), std::string::npos);
    EXPECT_NE(Run({"list"}).out.find("会議"), std::string::npos) << "the user's entries stay";
}

TEST_F(CliSource, ACalendarDeletedOnTheServerIsDroppedWithALogLine) {
    // Adds the source as the first test does, then deletes the calendar collection with curl
    // DELETE, which must answer 200.
    ASSERT_EQ(Run({"source", "add", server_.Root(), "--user", "alice"}, "s3cret-pw\n").exitCode, 0);
    ASSERT_NE(Run({"list"}).out.find("Remote review"), std::string::npos);
    ASSERT_EQ(Curl({"-X", "DELETE", server_.Root() + "alice/work/"}), "200");

    // A sync that finds the calendar gone still exits 0, and its log line on stdout names the
    // calendar path and the server root.
    const CliResult synced = Run({"source", "sync"});
    EXPECT_EQ(synced.exitCode, 0) << synced.err;
    EXPECT_NE(
        synced.out.find("カレンダー「alice/work」はサーバーから削除されたため同期をやめました：" +
                        server_.Root()),
        std::string::npos)
        << synced.out;
    EXPECT_EQ(Run({"list"}).out.find("Remote review"), std::string::npos);
    const CliResult listed = Run({"source", "list"});
    // The source stays as number 1 with an empty calendar column and the trust column system.
    EXPECT_EQ(listed.out.rfind("1\t" + server_.Root() + "\t\tsystem\t", 0), 0u) << listed.out;
}

TEST_F(CliSource, AWrongPasswordAddsNothing) {
    // The server refuses the wrong password with 401; add exits 1 and registers nothing.
    const CliResult refused = Run({"source", "add", server_.Root(), "--user", "alice"}, "nope\n");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("認証に失敗しました（HTTP 401）"), std::string::npos) << refused.err;
    EXPECT_EQ(Run({"source", "list"}).out, "");
}

TEST_F(CliSource, UsageErrors) {
    // Each row is a command line and its exit code: 2 where the command line itself is malformed
    // (a missing value, an unknown option or action, a pin or CA file that cannot be used, no
    // trust mode or two of them), 1 where it is well formed but source 9 does not exist.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"source"}, 2},
        {{"source", "add", "ftp://example.org/cal.ics"}, 2},
        {{"source", "add"}, 2},
        {{"source", "add", "https://example.org/", "--user"}, 2},
        {{"source", "sync", "abc"}, 2},
        {{"source", "list", "extra"}, 2},
        {{"source", "remove"}, 2},
        {{"source", "frobnicate"}, 2},
        {{"source", "remove", "9"}, 1},
        {{"source", "sync", "9"}, 1},
        {{"source", "add", "https://example.org/", "--pin", "AB:CD"}, 2},
        {{"source", "add", "https://example.org/", "--pin"}, 2},
        {{"source", "add", "https://example.org/", "--ca-file", "/nonexistent/ca.pem"}, 2},
        {{"source", "add", "https://example.org/", "--ca-file", "/"}, 2},
        {{"source", "trust", "1"}, 2},
        {{"source", "trust", "--system"}, 2},
        {{"source", "trust", "1", "--system", "--pin", std::string(64, 'a')}, 2},
        {{"source", "trust", "1", "--frobnicate"}, 2},
        {{"source", "trust", "9", "--system"}, 1},
    };
    // Every case must also say something on stderr; the last argument names the case in a failure
    // message.
    for (const auto& c : cases) {
        const CliResult r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.back() << ": " << r.err;
        EXPECT_FALSE(r.err.empty()) << c.args.back();
    }
}

// Feeds need no CalDAV server: the local feed server, over http or https.
class CliFeedSource : public Cli {
protected:
    // Not started by the fixture: each test starts it over plain http or over TLS.
    IcsFeedServer feed_;
};

TEST_F(CliFeedSource, NoSourcesIsSaidAndAFeedIsFetchedOnceWhenAdded) {
    // With nothing registered, list and sync both exit 0 with nothing on stdout and the note on
    // stderr.
    for (const char* action : {"list", "sync"}) {
        const CliResult none = Run({"source", action});
        EXPECT_EQ(none.exitCode, 0) << action << ": " << none.err;
        EXPECT_EQ(none.out, "") << action;
        EXPECT_NE(none.err.find("カレンダーの登録は有りません"), std::string::npos) << action;
    }

    std::string why;
    ASSERT_TRUE(feed_.Start(&why)) << why;
    // The feed file is written before add, since add fetches the feed at once.
    WriteFile(feed_.FeedFile(), Event("f1", InThreeDays(), "Feed review"));
    const CliResult added = Run({"source", "add", feed_.Url("/feed.ics")});
    ASSERT_EQ(added.exitCode, 0) << added.err;
    // Requests() holds one line per request, method, path and status; a single GET shows add did
    // not fetch twice.
    EXPECT_EQ(feed_.Requests(), "GET /feed.ics 200\n")
        << "the answer that told a feed is its first sync";
    EXPECT_NE(Run({"list"}).out.find("Feed review"), std::string::npos);
    // The validators of that answer were kept: the next sync is a conditional GET.
    ASSERT_EQ(Run({"source", "sync"}).exitCode, 0);
    // The whole log is compared, so exactly two requests were made and the second was answered 304
    // Not Modified.
    EXPECT_EQ(feed_.Requests(), "GET /feed.ics 200\nGET /feed.ics 304\n");
}

TEST_F(CliFeedSource, ASelfSignedServerIsTrustedByPinOrCaFileAndTheTrustCanChange) {
    std::string why;
    // The SMTP test server's certificate and key are reused, so the feed server presents a
    // certificate that no system store holds.
    const std::string& certificate = SmtpTestServer::CertificateFile();
    ASSERT_TRUE(feed_.StartTls(certificate, SmtpTestServer::KeyFile(), &why)) << why;
    WriteFile(feed_.FeedFile(), Event("t1", InThreeDays(), "Private review"));
    const std::string url = feed_.Url("/feed.ics");
    // From the printed fingerprint come two more forms: pin in lower case with its colons,
    // normalized with the colons dropped and the case kept; "AB:CD" would give "ab:cd" and "ABCD".
    const std::string seen = CertificateFingerprint(certificate);
    std::string pin;  // as the check shows it, colons and all, in lower case
    // std::tolower needs a value in unsigned char's range; a negative char would be undefined.
    for (char c : seen) pin += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string normalized;
    for (char c : seen) {
        if (c != ':') normalized += c;
    }

    // Without a trust option add exits 1 and prints the certificate's SHA-256 fingerprint for the
    // user to pin; nothing is registered.
    const CliResult refused = Run({"source", "add", url});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("SHA-256: " + seen), std::string::npos) << refused.err;
    EXPECT_EQ(Run({"source", "list"}).out, "");

    // The lower-case pin with colons is taken, and source list shows it back in the normalized
    // form.
    const CliResult pinned = Run({"source", "add", url, "--pin", pin});
    ASSERT_EQ(pinned.exitCode, 0) << pinned.err;
    EXPECT_NE(Run({"list"}).out.find("Private review"), std::string::npos);
    EXPECT_NE(Run({"source", "list"}).out.find("\tpin " + normalized + "\t"), std::string::npos);

    // Each step changes source 1's trust, checks the trust column and syncs: system trust refuses
    // the certificate (1), the certificate itself as CA file accepts it (0), and a pin of 64 'A'
    // characters, which differs from the certificate's, refuses it (1).
    const struct {
        std::vector<std::string> trust;
        std::string listed;
        int syncExit;
    } steps[] = {
        {{"--system"}, "\tsystem\t", 1},
        {{"--ca-file", certificate}, "\tca-file " + certificate + "\t", 0},
        {{"--pin", std::string(64, 'A')}, "\tpin " + std::string(64, 'A') + "\t", 1},
    };
    for (const auto& step : steps) {
        // The step's first option names the step in any failure inside the loop.
        SCOPED_TRACE(step.trust.front());
        std::vector<std::string> args{"source", "trust", "1"};
        args.insert(args.end(), step.trust.begin(), step.trust.end());
        const CliResult changed = Run(args);
        ASSERT_EQ(changed.exitCode, 0) << changed.err;
        EXPECT_NE(Run({"source", "list"}).out.find(step.listed), std::string::npos);
        const CliResult synced = Run({"source", "sync", "1"});
        EXPECT_EQ(synced.exitCode, step.syncExit) << synced.err;
        if (step.syncExit != 0) {
            // Each refused sync prints the fingerprint again, so the user can pin it anew.
            EXPECT_NE(synced.err.find("SHA-256: " + seen), std::string::npos) << synced.err;
        }
    }
    // The event from the last successful sync, in the CA-file step, stays after the refused one.
    EXPECT_NE(Run({"list"}).out.find("Private review"), std::string::npos) << "the last good copy";
}

}  // namespace
}  // namespace zentrova::testing
