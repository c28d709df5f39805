#include <gtest/gtest.h>

#include <string>

#include "ports/Profile.h"
#include "ports/SecretStore.h"
#include "sources/SourceStore.h"
#include "support/EnvAndFiles.h"
#include "support/TempFolder.h"

// What is kept of a source between starts, and where its password lives.
namespace zentrova::sources {
namespace {

using testing::TempFolder;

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
    EXPECT_EQ(testing::FileMode(dir / SourceFileName(3)) & 0777, 0600u);
    // Names that only look like a source's are not read.
    for (const char* junk : {"$$$_Source_0.dat", "$$$_Source_x.dat", "$$$_Source_03.dat",
                             "$$$_Source_200.dat", "$$$_Source_4.dat.zentrova-tmp-1"}) {
        testing::WriteFile(dir / junk, EncodeSource(s), 0600);
    }
    const std::vector<Source> loaded = LoadSources(dir.Path());
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].id, 3);
    ExpectSame(s, loaded[0]);
    EXPECT_EQ(FreeSourceId(loaded), 1);
    ASSERT_TRUE(RemoveSourceFile(dir.Path(), 3));
    EXPECT_TRUE(LoadSources(dir.Path()).empty());
}

TEST(SourceStoreTest, AFileOfAnotherFormIsNoSource) {
    EXPECT_FALSE(DecodeSource("Zentrova outbox 1\nUrl=http://x/\n"));
    EXPECT_FALSE(DecodeSource("Zentrova source 1\nUser=a\n")) << "no URL";
    const auto s = DecodeSource("Zentrova source 1\nUrl=http://x/\nETag=orphan\nData=x\n");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->calendars.empty());
}

TEST(SourceStoreTest, ThePasswordLivesInTheKeyringWhereOneAnswersElseScrambledInTheProfile) {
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
    EXPECT_EQ(CheckSourcePassword("secret"), "");
    EXPECT_NE(CheckSourcePassword(std::string(65, 'x')), "");
    EXPECT_NE(CheckSourcePassword("\xF0\x9F\x98\x80"), "") << "CP932 has no emoji";
}

}  // namespace
}  // namespace zentrova::sources
