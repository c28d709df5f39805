/*
 * Checks QtProfile, a settings store kept in Zentrova.conf inside the Brindleco folder under
 * XDG_CONFIG_HOME, along with LoadSettings and SaveSettings, which move the settings records
 * through it. Most tests write with one profile and then, after copying the folder, read back with
 * a new profile, so that both the file text and the values read from disk are checked. The tests
 * cover integers and text, paths kept as raw bytes, a hand-written file, defaults written on first
 * start, read-only access, a private file mode, deferred writing while a QCoreApplication runs,
 * and password scrambling with the profile's key file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <filesystem>
#include <string>

#include "PlatformTestSupport.h"
#include "platform/QtProfile.h"
#include "settings/Settings.h"
#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::platform {
namespace {

using testing::ModeOf;
using testing::ReadFile;
using testing::WriteFile;

class QtProfileTest : public testing::UserFoldersFixture {
protected:
    // This matches the folder that the fixture's SetUp points XDG_CONFIG_HOME at through
    // UseConfig("config").
    std::string Folder() const { return Root() + "/config/Brindleco"; }
    std::string ConfFile() const { return Folder() + "/Zentrova.conf"; }
    std::string KeyFile() const { return Folder() + "/Zentrova.key"; }

    // Copies the profile (and its key) to a fresh config folder and points XDG_CONFIG_HOME
    // there, so that the next QtProfile reads the file from disk and not from QSettings' cache
    // of a file it has seen in this process.
    void MoveToFreshFolder(const std::string& name) {
        // ConfFile() and KeyFile() are fixed to the "config" folder, so they still name the old
        // files after this call changes XDG_CONFIG_HOME.
        std::string to = UseConfig(name);
        std::filesystem::create_directories(to);
        std::filesystem::copy_file(ConfFile(), to + "/Zentrova.conf");
        // The key is copied as well; without it the new profile could not unscramble a stored
        // password.
        if (std::filesystem::exists(KeyFile()))
            std::filesystem::copy_file(KeyFile(), to + "/Zentrova.key");
    }
};

TEST_F(QtProfileTest, IntegersAreWrittenAsPlainNumbers) {
    {
        // The inner scope ends the profile, so its writes reach the file before the file is read.
        QtProfile profile;
        profile.SetInt("BaseSet", "AutoStart", 1);
        profile.SetInt("NoticeMathod", "DayScheduleTime", -1);
        profile.SetInt("MailComSet", "SmtpServerPort", 587);
    }
    std::string file = ReadFile(ConfFile());
    // Each search string joins a section header to the line after it, so each value must be stored
    // under its own section.
    EXPECT_NE(file.find("[BaseSet]\nAutoStart=1\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[NoticeMathod]\nDayScheduleTime=-1\n"), std::string::npos) << file;
    EXPECT_NE(file.find("[MailComSet]\nSmtpServerPort=587\n"), std::string::npos) << file;

    MoveToFreshFolder("again");
    QtProfile again;
    // The defaults 2, 540 and 25 differ from the stored values, so a passing check shows that the
    // value came from disk.
    EXPECT_EQ(again.GetInt("BaseSet", "AutoStart", 2), 1);
    EXPECT_EQ(again.GetInt("NoticeMathod", "DayScheduleTime", 540), -1);
    EXPECT_EQ(again.GetInt("MailComSet", "SmtpServerPort", 25), 587);
}

struct TextCase {
    const char* what;
    std::string cp932;
    // The expected line is checked only when this field is not empty.
    std::string lineInFile;  // checked when not empty
};

// Deriving from QtProfileTest gives each parameter its own root and environment.
class QtProfileText : public QtProfileTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(QtProfileText, IsUtf8InTheFileAndCp932InTheRecord) {
    const TextCase& c = GetParam();
    {
        QtProfile profile;
        profile.SetText("NoticeMathod", "SubjectHed", c.cp932);
    }
    // Rows without a line in the file check only the round trip, which leaves the quoting of
    // commas, quotes and line breaks to the storage.
    if (!c.lineInFile.empty()) {
        EXPECT_NE(ReadFile(ConfFile()).find(c.lineInFile), std::string::npos)
            << ReadFile(ConfFile());
    }
    MoveToFreshFolder("again");
    QtProfile again;
    // With "default" as the fallback, getting "" back for the empty row shows that the key was
    // actually stored.
    EXPECT_EQ(again.GetText("NoticeMathod", "SubjectHed", "default"), c.cp932);
}

// Each test is named by the row's what field, which is why those names use underscores instead of
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Table, QtProfileText,
    ::testing::Values(
        // The NEC circled digit and the wave dash are where Shift-JIS tables differ.
        TextCase{"japanese", "【予定】①～"_sj, "SubjectHed=【予定】①～\n"},
        TextCase{"comma_list", "a@example.jp, b@example.jp", ""},
        TextCase{"semicolon_list", "a@example.jp;b@example.jp", ""},
        TextCase{"quotes", "say \"hi\"", ""}, TextCase{"leading_blanks", "  x", ""},
        TextCase{"backslashes", "C:\\work\\ScdSend.CSV", ""},
        TextCase{"variant_lookalike", "@Variant(x)", ""}, TextCase{"digits", "0123", ""},
        TextCase{"line_break", "a\r\nb", ""}, TextCase{"empty", "", "SubjectHed=\n"}),
    [](const auto& info) { return std::string(info.param.what); });

// Paths are the system's bytes, not CP932 text: names CP932 cannot hold come back whole, and the
// file holds them as they were given.
TEST_F(QtProfileTest, PathsKeepTheSystemsBytes) {
    BaseSettings base;
    base.TempDir = "/home/é/データ/work";
    base.ScheduleFile = "/home/é/予定, 2.csv";
    MailSettings mail;
    mail.TlsCaFile = "/etc/ssl/ü.pem";
    {
        QtProfile profile;
        NoticeSettings notice;
        SaveSettings(profile, base, notice, SettingsSelection::All, mail);
    }
    // The path must appear in the file exactly as given, with no escaping or conversion.
    EXPECT_NE(ReadFile(ConfFile()).find("TempDir=" + base.TempDir + "\n"), std::string::npos)
        << ReadFile(ConfFile());

    MoveToFreshFolder("again");
    QtProfile again;
    MailSettings mailRead;
    NoticeSettings noticeRead;
    BaseSettings baseRead;
    // "/d" is a fallback for TempDir; here the stored path is the one returned.
    LoadSettings(again, "/d", mailRead, noticeRead, baseRead);
    EXPECT_EQ(baseRead.TempDir, base.TempDir);
    EXPECT_EQ(baseRead.ScheduleFile, base.ScheduleFile);
    EXPECT_EQ(mailRead.TlsCaFile, mail.TlsCaFile);
}

// This file was not written by a profile. A comma list stays one string, "abc" falls back to the
// default, and " 3" with a leading blank still reads as 3.
TEST_F(QtProfileTest, ReadsAHandWrittenFile) {
    WriteFile(ConfFile(),
              "[NoticeMathod]\n"
              "ToAddress=a@example.jp, b@example.jp\n"
              "SubjectHed=【通知】\n"
              "DayScheduleTime=abc\n"
              "SendSetDayCount= 3\n");
    QtProfile profile;
    MailSettings mail;
    NoticeSettings notice;
    BaseSettings base;
    LoadSettings(profile, "/d", mail, notice, base);
    EXPECT_EQ(notice.ToAddress, "a@example.jp, b@example.jp");
    EXPECT_EQ(notice.SubjectHed, "【通知】"_sj);
    EXPECT_EQ(notice.DayScheduleTime, 540);  // not a number: the default, and left in the file
    EXPECT_EQ(notice.SendSetDayCount, 3);
    // After Sync the file still holds "abc", so reading never replaced the bad value with the
    // default.
    ASSERT_TRUE(profile.Sync());
    EXPECT_NE(ReadFile(ConfFile()).find("DayScheduleTime=abc\n"), std::string::npos);
}

TEST_F(QtProfileTest, FirstStartWritesTheSectionsWithTheirDefaults) {
    {
        QtProfile profile;
        MailSettings mail;
        NoticeSettings notice;
        BaseSettings base;
        LoadSettings(profile, "/d", mail, notice, base);
        // The record gets the "/d" fallback, but the file below holds "TempDir=" with an empty
        // value.
        EXPECT_EQ(base.TempDir, "/d");
        EXPECT_EQ(mail.SmtpPass, "");
    }
    std::string file = ReadFile(ConfFile());
    for (const char* expected : {"[BaseSet]\n", "[MailComSet]\n", "[NoticeMathod]\n",
                                 "AutoStart=2\n", "SmtpServerPort=25\n", "DayScheduleTime=540\n",
                                 "SubjectHed=[予定]\n", "TempDir=\n", "ScheduleFile=\n"}) {
        EXPECT_NE(file.find(expected), std::string::npos) << expected << " in\n" << file;
    }
    // With a umask of 0, these modes are the profile's own choice for the file, the folder and the
    // key.
    EXPECT_EQ(ModeOf(ConfFile()), 0600u);
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    EXPECT_EQ(ModeOf(KeyFile()), 0600u);
}

// Read-only, the same load reads the same values and leaves no trace: no folder, no file, no
// key; over an existing profile it reads what is stored and notes no default in it.
TEST_F(QtProfileTest, ReadOnlyProfileWritesNothing) {
    const auto load = [](QtProfile& profile) {
        MailSettings mail;
        NoticeSettings notice;
        BaseSettings base;
        LoadSettings(profile, "/d", mail, notice, base);
        return base;
    };
    {
        // A read-only profile returns the defaults and an empty key, and Sync still reports
        // success.
        QtProfile profile(QtProfile::Access::ReadOnly);
        const BaseSettings base = load(profile);
        EXPECT_EQ(base.TempDir, "/d");
        EXPECT_EQ(base.AutoStart, 2);
        EXPECT_EQ(profile.PasswordKey(), "");
        EXPECT_TRUE(profile.Sync());
    }
    // The missing folder shows that nothing at all was created.
    EXPECT_FALSE(std::filesystem::exists(Folder()));

    {
        QtProfile writable;
        writable.SetInt("BaseSet", "AutoStart", 1);
    }
    const std::string stored = ReadFile(ConfFile());
    {
        QtProfile profile(QtProfile::Access::ReadOnly);
        EXPECT_EQ(load(profile).AutoStart, 1);
        // Changing a value through a read-only profile does not reach the file; the exact
        // comparison below checks this.
        profile.SetInt("BaseSet", "AutoStart", 0);
        EXPECT_TRUE(profile.Sync());
    }
    EXPECT_EQ(ReadFile(ConfFile()), stored);
    // Neither profile made a key: the writable one only set an integer, and the read-only one
    // gives an empty key.
    EXPECT_FALSE(std::filesystem::exists(KeyFile()));
}

TEST_F(QtProfileTest, FileStaysPrivate) {
    struct Case {
        const char* what;
        void (*before)(const std::string& file);
    } cases[] = {
        {"first write", [](const std::string&) {}},
        {"made readable by others", [](const std::string& f) { chmod(f.c_str(), 0644); }},
        {"removed", [](const std::string& f) { std::filesystem::remove(f); }},
    };
    // One profile is used for every case, so each Sync must restore the private mode, even after
    // the file was removed.
    QtProfile profile;
    int value = 0;
    for (const Case& c : cases) {
        c.before(ConfFile());
        // Each case writes a new number, so finding that number shows that this Sync wrote the
        // file.
        profile.SetInt("BaseSet", "AutoStart", ++value);
        ASSERT_TRUE(profile.Sync()) << c.what;
        EXPECT_EQ(ModeOf(ConfFile()), 0600u) << c.what;
        EXPECT_NE(ReadFile(ConfFile()).find("AutoStart=" + std::to_string(value)),
                  std::string::npos)
            << c.what;
    }
}

TEST_F(QtProfileTest, WritesTogetherAtTheEndOfTheEventWhenAnApplicationRuns) {
    int argc = 1;
    char name[] = "platform_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtProfile profile;
    profile.SetInt("BaseSet", "AutoStart", 1);
    profile.SetText("BaseSet", "TempDir", "/w");
    // If the file does not exist yet, ReadFile returns "" and find returns npos, so this check
    // also passes before the first write.
    EXPECT_EQ(ReadFile(ConfFile()).find("AutoStart=1"), std::string::npos);
    // Processing the pending event writes both values at once.
    QCoreApplication::processEvents();
    std::string file = ReadFile(ConfFile());
    EXPECT_NE(file.find("AutoStart=1\n"), std::string::npos) << file;
    EXPECT_NE(file.find("TempDir=/w\n"), std::string::npos) << file;
    EXPECT_EQ(ModeOf(ConfFile()), 0600u);
}

TEST_F(QtProfileTest, PasswordIsStoredScrambledOnly) {
    const std::string password = "パス word"_sj;
    {
        QtProfile profile;
        MailSettings mail;
        NoticeSettings notice;
        BaseSettings base;
        mail.SmtpPass = password;
        SaveSettings(profile, base, notice, SettingsSelection::Mail, mail);
    }
    std::string file = ReadFile(ConfFile());
    std::string key = ReadFile(KeyFile());
    // The test rebuilds the stored text, so ScramblePassword must give the same output for the
    // same password and key.
    EXPECT_NE(file.find("SmtpPass=" + ScramblePassword(password, key) + "\n"), std::string::npos)
        << file;
    EXPECT_EQ(file.find("word"), std::string::npos);
    // The file is UTF-8, so the plain password is searched for in its UTF-8 form.
    EXPECT_EQ(file.find(text::Cp932ToUtf8(password)), std::string::npos);

    MoveToFreshFolder("again");
    QtProfile again;
    MailSettings mail;
    NoticeSettings notice;
    BaseSettings base;
    LoadSettings(again, "/d", mail, notice, base);
    // Unscrambling works here only because MoveToFreshFolder copied the key.
    EXPECT_EQ(mail.SmtpPass, password);
}

TEST_F(QtProfileTest, KeyIsMadeOnceAndReused) {
    std::string key;
    {
        QtProfile profile;
        key = profile.PasswordKey();
        // The key is made by this profile, and the next profile reads the same file.
        EXPECT_EQ(profile.KeyState(), KeyFileState::Created);
    }
    EXPECT_TRUE(IsPasswordKey(key)) << key;
    EXPECT_EQ(ReadFile(KeyFile()), key);
    EXPECT_EQ(ModeOf(KeyFile()), 0600u);

    QtProfile again;
    EXPECT_EQ(again.PasswordKey(), key);
    EXPECT_EQ(again.KeyState(), KeyFileState::Read);
    EXPECT_EQ(ReadFile(KeyFile()), key);
}

TEST_F(QtProfileTest, MalformedKeyIsReportedAndTheStoredPasswordKept) {
    // A key that cannot be read leaves this scrambled value undecodable, so the loaded password is
    // empty.
    const std::string stored = std::string(128, '7');
    WriteFile(KeyFile(), "not a key");
    WriteFile(ConfFile(), "[MailComSet]\nSmtpPass=" + stored + "\n");
    QtProfile profile;
    MailSettings mail;
    NoticeSettings notice;
    BaseSettings base;
    LoadSettings(profile, "/d", mail, notice, base);
    EXPECT_EQ(mail.SmtpPass, "");
    EXPECT_EQ(profile.KeyState(), KeyFileState::Malformed);
    EXPECT_NE(profile.KeyError().find(KeyFile()), std::string::npos) << profile.KeyError();

    mail.SmtpPass = "new";
    SaveSettings(profile, base, notice, SettingsSelection::Mail, mail);
    ASSERT_TRUE(profile.Sync());
    // The new password is not written; the old stored value and the bad key file both stay as they
    // were.
    EXPECT_NE(ReadFile(ConfFile()).find("SmtpPass=" + stored + "\n"), std::string::npos);
    EXPECT_EQ(ReadFile(KeyFile()), "not a key");
}

}  // namespace
}  // namespace zentrova::platform
