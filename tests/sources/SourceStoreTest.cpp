/*
 * Tests the source store. They cover encoding a source record to text and decoding it back, and
 * saving it to a private file that LoadSources reads again while skipping file names that only
 * resemble a source's. They also cover the optional trust fields and their check, and where a
 * source's password is kept. Sample builds the one fixture most tests start from, and ExpectSame
 * compares a loaded copy against it.
 */
#include <gtest/gtest.h>

#include <string>

#include "ports/Profile.h"
#include "ports/SecretStore.h"
#include "sources/SourceStore.h"
#include "support/EnvAndFiles.h"
#include "support/TempFolder.h"
#include "text/Encoding.h"

// What is kept of a source between starts, and where its password lives.
namespace zentrova::sources {
namespace {

using testing::TempFolder;

// The first calendar's name holds an equals sign, a backslash and quotes, and its first event's
// data mixes CRLF, bare LF and an escaped comma, so a round trip must escape all of them; the
// second event and the second calendar have empty fields.
Source Sample() {
    Source s;
    s.id = 3;
    s.url = "https://example.org/dav/";
    s.user = "alice";
    s.lastSync = "2027/03/01 08:00";
    s.lastResult = "OK";
    s.lastOk = true;
    SourceCalendar c{
        "https://example.org/dav/alice/work/", "Work = \\ \"x\"", "sync 42", {}, "w", {}};
    c.events.push_back({"https://example.org/dav/alice/work/a.ics", "\"e1\"",
                        "BEGIN:VCALENDAR\r\nSUMMARY:a\\, b\nEND:VCALENDAR\r\n"});
    c.events.push_back({"https://example.org/dav/alice/work/b.ics", "", ""});
    s.calendars.push_back(c);
    s.calendars.push_back({"https://example.org/dav/alice/home/", "", "", "", "", {}});
    return s;
}

// Comparing the encodings covers every field EncodeSource writes; the event data and calendar name
// are then compared directly, and the size asserts come first so the indexing after them stays in
// range.
void ExpectSame(const Source& a, const Source& b) {
    EXPECT_EQ(EncodeSource(a), EncodeSource(b));
    ASSERT_EQ(b.calendars.size(), 2u);
    ASSERT_EQ(b.calendars[0].events.size(), 2u);
    EXPECT_EQ(b.calendars[0].events[0].data, a.calendars[0].events[0].data);
    EXPECT_EQ(b.calendars[0].name, a.calendars[0].name);
}

TEST(SourceStoreTest, ASourceComesBackWholeFromItsPrivateFile) {
    TempFolder dir;
    const Source s = Sample();
    ASSERT_TRUE(SaveSource(dir.Path(), s));
    // The saved file must have mode 0600, owner read and write only; masking with 0777 drops the
    // file-type bits that FileMode may also report.
    EXPECT_EQ(testing::FileMode(dir / SourceFileName(3)) & 0777, 0600u);
    // Names that only look like a source's are not read.
    for (const char* junk : {"$$$_Source_0.dat", "$$$_Source_x.dat", "$$$_Source_03.dat",
                             "$$$_Source_200.dat", "$$$_Source_4.dat.zentrova-tmp-1"}) {
        // Each junk file holds a valid encoded source, so only its name can keep it out: an id of
        // 0, a non-number, a leading zero, 200, and a leftover temporary file.
        testing::WriteFile(dir / junk, EncodeSource(s), 0600);
    }
    const std::vector<Source> loaded = LoadSources(dir.Path());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, 3);
    ExpectSame(s, loaded[0]);
    // With only id 3 taken, FreeSourceId picks the lowest unused id, here 1.
    EXPECT_EQ(FreeSourceId(loaded), 1);
    ASSERT_TRUE(RemoveSourceFile(dir.Path(), 3));
    EXPECT_TRUE(LoadSources(dir.Path()).empty());
}

TEST(SourceStoreTest, AFileOfAnotherFormIsNoSource) {
    // A header naming another record kind is refused, and so is a source header with no Url line.
    EXPECT_FALSE(DecodeSource("Zentrova outbox 1\nUrl=http://x/\n"));
    EXPECT_FALSE(DecodeSource("Zentrova source 1\nUser=a\n")) << "no URL";
    // ETag and Data lines that come before any calendar belong to none, yet the record still
    // decodes, with no calendars.
    const auto s = DecodeSource("Zentrova source 1\nUrl=http://x/\nETag=orphan\nData=x\n");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->calendars.empty());
}

// An unset trust writes neither CaFile nor Pin, so records written without those keys decode to
// the default HttpTrust, which TrustText calls "system".
TEST(SourceStoreTest, TheTrustIsKeptOnlyWhenSetSoThatOlderRecordsReadAsBefore) {
    const Source plain = Sample();
    const std::string older = EncodeSource(plain);
    EXPECT_EQ(older.find("CaFile="), std::string::npos);
    EXPECT_EQ(older.find("Pin="), std::string::npos);
    const auto read = DecodeSource(older);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trust, HttpTrust{});
    EXPECT_EQ(TrustText(read->trust), "system");

    // The cases cover a CA file alone, a pin alone, and both at once with a path holding a space
    // and a backslash; when both are set, TrustText joins them with ", ".
    const struct {
        HttpTrust trust;
        const char* text;
    } cases[] = {
        {{"/etc/zentrova/ca.pem", ""}, "ca-file /etc/zentrova/ca.pem"},
        {{"", std::string(64, 'A')},
         "pin AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
        {{"/tmp/a b\\c.pem", std::string(64, 'B')},
         "ca-file /tmp/a b\\c.pem, pin "
         "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"},
    };
    for (const auto& c : cases) {
        Source s = plain;
        s.trust = c.trust;
        const auto back = DecodeSource(EncodeSource(s));
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->trust, c.trust) << c.text;
        // Trust lines in the encoding must not end or swallow the calendar sections that follow
        // them.
        EXPECT_EQ(back->calendars.size(), 2u) << "the calendars after it stay theirs";
        EXPECT_EQ(TrustText(back->trust), c.text);
    }
}

TEST(SourceStoreTest, ATrustIsCheckedAndItsPinNormalizedBeforeItIsKept) {
    TempFolder dir;
    testing::WriteFile(dir / "ca.pem", "-----BEGIN CERTIFICATE-----\n", 0600);
    const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string colons;
    // Builds the same pin in colon form, "01:23:45:…"; the pair at i == 0 gets no leading colon.
    for (std::size_t i = 0; i < hex.size(); i += 2) colons += (i ? ":" : "") + hex.substr(i, 2);
    const struct {
        const char* name;
        HttpTrust typed;
        bool usable;
        std::string pin;  // after the check
    } cases[] = {
        {"none", {}, true, ""},
        {"a pin in lower case",
         {"", hex},
         true,
         "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"},
        {"a pin with colons",
         {"", colons},
         true,
         "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"},
        {"a short pin", {"", hex.substr(2)}, false, ""},
        {"a pin of SHA-1's length", {"", hex.substr(0, 40)}, false, ""},
        {"a readable CA file", {dir / "ca.pem", ""}, true, ""},
        {"a CA file that is not there", {dir / "missing.pem", ""}, false, ""},
        {"a folder for a CA file", {dir.Path(), ""}, false, ""},
    };
    // CheckTrust returns an empty string when the trust is usable and a refusal text otherwise.
    // The text is converted from CP932 only for the failure message. A usable pin comes back in
    // upper case without colons, so both typed forms give the same 64 characters. A pin of 62 or
    // 40 hex digits is refused, as is a CA path that is missing or names a folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpTrust trust = c.typed;
        const std::string refused = CheckTrust(trust);
        EXPECT_EQ(refused.empty(), c.usable) << text::Cp932ToUtf8(refused);
        if (c.usable) {
            EXPECT_EQ(trust.fingerprint, c.pin);
            EXPECT_EQ(trust.caFile, c.typed.caFile);
        }
    }
}

TEST(SourceStoreTest, ThePasswordLivesInTheKeyringWhereOneAnswersElseScrambledInTheProfile) {
    // Runs once with a keyring that answers and once without one. StoreSourcePassword returns
    // whether the keyring took the password; if it did not, the profile entry Pass3 (3 being the
    // id of Sample) holds it scrambled, never as clear text. Either way LoadSourcePassword returns
    // it, and ClearSourcePassword empties both places.
    for (const bool keyringAnswers : {true, false}) {
        SCOPED_TRACE(keyringAnswers ? "keyring" : "no keyring");
        MemoryProfile profile;
        MemorySecretStore keyring;
        keyring.SetAvailable(keyringAnswers);
        const SourcePasswords where{profile, &keyring};
        const Source s = Sample();
        EXPECT_EQ(StoreSourcePassword(where, s, "秘密pass"), keyringAnswers);
        const std::string stored = profile.GetText("Sources", "Pass3", "");
        EXPECT_EQ(stored.empty(), keyringAnswers);
        EXPECT_EQ(stored.find("pass"), std::string::npos) << "never in clear";
        EXPECT_EQ(keyring.Items().size(), keyringAnswers ? 1u : 0u);
        EXPECT_EQ(LoadSourcePassword(where, s), "秘密pass");
        ClearSourcePassword(where, s);
        EXPECT_EQ(LoadSourcePassword(where, s), "");
        EXPECT_TRUE(keyring.Items().empty());
    }
}

TEST(SourceStoreTest, APasswordTheStoreCannotHoldIsRefusedBeforeItIsKept) {
    // Per these cases, a 65-character password is refused, and so is an emoji, since it has no
    // CP932 form.
    EXPECT_EQ(CheckSourcePassword("secret"), "");
    EXPECT_NE(CheckSourcePassword(std::string(65, 'x')), "");
    EXPECT_NE(CheckSourcePassword("\xF0\x9F\x98\x80"), "") << "CP932 has no emoji";
}

}  // namespace
}  // namespace zentrova::sources
