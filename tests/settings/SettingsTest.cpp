/*
 * Checks how the settings records are loaded from and saved to a profile and an optional keyring.
 * kValues lists every stored value with its section, name, first-start default, a differing sample
 * and an accessor. Store and Stored write and read those values the way the profile holds them,
 * scrambling the SMTP password with kKey. The tests carry the samples through load, save and the
 * settings field table. They then cover folder defaults, the sections each selection writes, the
 * derived notice-method bits, the password scramble and key rule, and where the password ends up
 * when a keyring does or does not answer.
 */
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "ports/Profile.h"
#include "settings/SettingFields.h"
#include "settings/Settings.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

const std::string kFolder = "/home/u/.local/share/Brindleco/Zentrova";
// Sixteen printable characters, the form a password key must have.
const std::string kKey = "0123456789ABCDEF";

// Bundles the three records that LoadSettings fills, so one accessor can reach a member of any of
// them.
struct Records {
    MailSettings mail;
    NoticeSettings notice;
    BaseSettings base;
};

using Value = std::variant<int32_t, std::string>;

// One stored value: where it lives, its default after a first start (with kFolder), a sample
// value that differs from the default (some outside their documented range, which loading takes
// over unchanged), and the record field that holds it.
struct StoredValue {
    std::string_view section;
    std::string_view name;
    Value firstStart;
    Value sample;
    Value (*field)(const Records&);
};

// A captureless lambda, so it converts to the plain function pointer in StoredValue::field.
#define FIELD(record, member) [](const Records& r) { return Value(r.record.member); }

const StoredValue kValues[] = {
    {"BaseSet", "ScheduleFile", kFolder + "/ScdSend.CSV", "/srv/予定.csv"_sj,
     FIELD(base, ScheduleFile)},
    {"BaseSet", "PastDataCancel", 1, 0, FIELD(base, PastDataCancel)},
    {"BaseSet", "DataAutoRead", 0, 1, FIELD(base, DataAutoRead)},
    {"BaseSet", "TempDir", kFolder, "/tmp/作業"_sj, FIELD(base, TempDir)},
    {"BaseSet", "AutoStart", 2, 7, FIELD(base, AutoStart)},
    {"BaseSet", "TempFileDelete", 1, 0, FIELD(base, TempFileDelete)},
    {"BaseSet", "MailRetryHours", 12, 0, FIELD(base, MailRetryHours)},
    {"BaseSet", "IcsHorizonWeeks", 8, 26, FIELD(base, IcsHorizonWeeks)},
    {"BaseSet", "SourcePollMinutes", 15, 60, FIELD(base, SourcePollMinutes)},
    {"BaseSet", "LogKeepDays", 30, 7, FIELD(base, LogKeepDays)},
    {"BaseSet", "DesktopNotify", 1, 0, FIELD(base, DesktopNotify)},
    {"BaseSet", "StartAtLogin", 0, 1, FIELD(base, StartAtLogin)},
    {"MailComSet", "Name", "", "山田 太郎"_sj, FIELD(mail, Name)},
    {"MailComSet", "FromAddress", "", "taro@example.jp", FIELD(mail, FromAddress)},
    {"MailComSet", "UseSmtpServer", 1, 0, FIELD(mail, UseSmtpServer)},
    {"MailComSet", "Attestation", 0, 1, FIELD(mail, Attestation)},
    {"MailComSet", "SmtpServer", "", "smtp.example.jp", FIELD(mail, SmtpServer)},
    {"MailComSet", "SmtpServerPort", 25, 587, FIELD(mail, SmtpServerPort)},
    {"MailComSet", "SmtpUser", "", "taro", FIELD(mail, SmtpUser)},
    {"MailComSet", "SmtpPass", "", "パス"_sj, FIELD(mail, SmtpPass)},  // stored scrambled
    {"MailComSet", "TlsFingerprint", "", "AB:CD:EF", FIELD(mail, TlsFingerprint)},
    {"MailComSet", "TlsCaFile", "", "/etc/ssl/社内CA.pem"_sj, FIELD(mail, TlsCaFile)},
    {"NoticeMathod", "ToAddress", "", "a@example.jp;b@example.jp", FIELD(notice, ToAddress)},
    {"NoticeMathod", "CcAddress", "", "c@example.jp", FIELD(notice, CcAddress)},
    {"NoticeMathod", "BccAddress", "", "d@example.jp", FIELD(notice, BccAddress)},
    {"NoticeMathod", "SubAddSchedule", 1, 0, FIELD(notice, SubAddSchedule)},
    {"NoticeMathod", "BodyAddSchedule", 0, 1, FIELD(notice, BodyAddSchedule)},
    {"NoticeMathod", "DayScheduleTime", 540, 1500, FIELD(notice, DayScheduleTime)},
    {"NoticeMathod", "SendJustTime", 0, 1, FIELD(notice, SendJustTime)},
    {"NoticeMathod", "SendSchDay", 0, 1, FIELD(notice, SendSchDay)},
    {"NoticeMathod", "SendDayBefore", 0, 1, FIELD(notice, SendDayBefore)},
    {"NoticeMathod", "SendSetDay", 0, 1, FIELD(notice, SendSetDay)},
    {"NoticeMathod", "SendSetTime", 0, 1, FIELD(notice, SendSetTime)},
    {"NoticeMathod", "SendSetDayCount", 1, 3, FIELD(notice, SendSetDayCount)},
    {"NoticeMathod", "SendSetTimeCount", 120, 180, FIELD(notice, SendSetTimeCount)},
    {"NoticeMathod", "SendNextWeekSchedule", 0, 1, FIELD(notice, SendNextWeekSchedule)},
    {"NoticeMathod", "WeekScheduleSendDay", 5, 9, FIELD(notice, WeekScheduleSendDay)},
    {"NoticeMathod", "AddMailToAddress", "", "week@example.jp", FIELD(notice, AddMailToAddress)},
    {"NoticeMathod", "SubjectHed", "[予定]"_sj, "【通知】"_sj, FIELD(notice, SubjectHed)},
    {"NoticeMathod", "SendNowDaySchedule", 0, 1, FIELD(notice, SendNowDaySchedule)},
    {"NoticeMathod", "DaySendMailToAddress", "", "day@example.jp",
     FIELD(notice, DaySendMailToAddress)},
};

#undef FIELD

// The one value that is not stored as it is held.
bool IsScrambled(const StoredValue& v) { return v.section == "MailComSet" && v.name == "SmtpPass"; }

// The value's alternative picks SetInt or SetText, and the password is scrambled with kKey before
// it is stored.
void Store(MemoryProfile& profile, const StoredValue& v, const Value& value) {
    if (const auto* i = std::get_if<int32_t>(&value)) {
        profile.SetInt(v.section, v.name, *i);
    } else if (IsScrambled(v)) {
        profile.SetText(v.section, v.name, ScramblePassword(std::get<std::string>(value), kKey));
    } else {
        profile.SetText(v.section, v.name, std::get<std::string>(value));
    }
}

// The value as stored, or nothing when it is missing or stored with the other type.
std::optional<Value> Stored(MemoryProfile& profile, const StoredValue& v) {
    // The row's default decides which type is looked up, so a value stored with the other type
    // counts as missing.
    if (std::holds_alternative<int32_t>(v.firstStart)) {
        if (!profile.HasInt(v.section, v.name)) return std::nullopt;
        return Value(profile.GetInt(v.section, v.name, 0));
    }
    if (!profile.HasText(v.section, v.name)) return std::nullopt;
    const std::string text = profile.GetText(v.section, v.name, "");
    return Value(IsScrambled(v) ? UnscramblePassword(text, kKey) : text);
}

// folder is the data folder that empty folder settings are filled from.
Records Load(MemoryProfile& profile, const std::string& folder = kFolder) {
    Records r;
    LoadSettings(profile, folder, r.mail, r.notice, r.base);
    return r;
}

TEST(LoadSettings, FirstStartTakesEveryDefault) {
    MemoryProfile profile(kKey);
    Records r = Load(profile);
    for (const StoredValue& v : kValues) EXPECT_EQ(v.field(r), v.firstStart) << v.name;
    // Every notice switch defaults to 0, so no method bit is set.
    EXPECT_EQ(r.notice.NoticeMethods, 0);
}

TEST(LoadSettings, ReadsEveryValueByItsNameAndSection) {
    MemoryProfile profile(kKey);
    for (const StoredValue& v : kValues) Store(profile, v, v.sample);
    Records r = Load(profile);
    for (const StoredValue& v : kValues) EXPECT_EQ(v.field(r), v.sample) << v.name;
    // All five notice switches are 1 in the samples: 1 + 2 + 4 + 32 + 64 = 103.
    EXPECT_EQ(r.notice.NoticeMethods, 1 | 2 | 4 | 32 | 64);
}

TEST(SaveSettings, WritesEveryValueByItsNameSectionAndType) {
    MemoryProfile source(kKey);
    for (const StoredValue& v : kValues) Store(source, v, v.sample);
    Records r = Load(source);

    MemoryProfile target(kKey);
    SaveSettings(target, r.base, r.notice, SettingsSelection::All, r.mail);
    for (const StoredValue& v : kValues) EXPECT_EQ(Stored(target, v), v.sample) << v.name;
    // The derived NoticeMethods is not written as a section of its own.
    EXPECT_FALSE(target.HasSection("NoticeMethods"));
}

// The settings' field table, which loading, saving and `zentrova-cli config` go by, against the
// rows above: a value added to the table without a row here (its default and a value to carry
// through the profile) fails, and so does a row whose value the table names with another key,
// kind or member.
TEST(SettingFields, MatchTheRowsOneForOne) {
    MemoryProfile profile(kKey);
    for (const StoredValue& v : kValues) Store(profile, v, v.sample);
    const Records r = Load(profile);
    std::vector<std::string> tableKeys, rowKeys;
    for (const StoredValue& v : kValues)
        rowKeys.push_back(std::string(v.section) + "/" + std::string(v.name));
    // The visitor receives each field's section, its descriptor and the record that owns its
    // member.
    ForEachSettingField(
        r.mail, r.notice, r.base,
        [&](std::string_view section, const auto& field, const auto& record) {
            const std::string key = std::string(section) + "/" + std::string(field.key);
            tableKeys.push_back(key);
            const StoredValue* row = nullptr;
            for (const StoredValue& v : kValues)
                if (v.section == section && v.name == field.key) row = &v;
            if (!row) return;  // named by the comparison of the keys below
            const bool integer = field.kind == SettingKind::Integer;
            // The kind must agree with the type of the row's sample and with whether the row is
            // the scrambled one.
            EXPECT_EQ(integer, std::holds_alternative<int32_t>(row->sample)) << key;
            EXPECT_EQ(field.kind == SettingKind::Scrambled, IsScrambled(*row)) << key;
            // The member the table names holds what the row's own member holds.
            EXPECT_EQ(integer ? Value(record.*field.integer) : Value(record.*field.text),
                      row->field(r))
                << key;
        });
    // Compared in order, so the rows must also follow the table's order.
    EXPECT_EQ(tableKeys, rowKeys);
}

// An empty stored value takes the folder, and ScdSend.CSV is joined to it; at the root no second
// slash is added. Stored values are kept as they are.
TEST(LoadSettings, EmptyStoredFoldersAreReplacedAtEveryStart) {
    struct Case {
        std::string storedTempDir, storedScheduleFile, folder;
        std::string tempDir, scheduleFile;
    } cases[] = {
        {"", "", "/d", "/d", "/d/ScdSend.CSV"},
        {"", "", "/", "/", "/ScdSend.CSV"},
        {"/w", "/w/a.csv", "/d", "/w", "/w/a.csv"},
        // A folder whose schedule-file path would pass the path limit gives no schedule file
        // rather than a cut path.
        {"", "", "/" + std::string(510, 'x'), "/" + std::string(510, 'x'), ""},
        {"", "", "/" + std::string(519, 'x'), "", ""},
    };
    // With the 519-byte path limit, a 511-byte folder fits but its schedule file (511 + 12 = 523)
    // does not. A 520-byte folder gives neither.
    for (const Case& c : cases) {
        MemoryProfile profile(kKey);
        profile.SetText("BaseSet", "TempDir", c.storedTempDir);
        profile.SetText("BaseSet", "ScheduleFile", c.storedScheduleFile);
        Records r = Load(profile, c.folder);
        EXPECT_EQ(r.base.TempDir, c.tempDir) << c.folder.size();
        EXPECT_EQ(r.base.ScheduleFile, c.scheduleFile) << c.folder.size();
    }
}

// Each selection writes its own section plus NoticeMathod, and no save writes ScheduleControl.
TEST(SaveSettings, SelectionChoosesTheSections) {
    struct Case {
        SettingsSelection selection;
        bool base, mail, notice;
    } cases[] = {
        {SettingsSelection::Base, true, false, true},  // basic settings dialog
        {SettingsSelection::Mail, false, true, true},  // communication settings dialog
        {SettingsSelection::All, true, true, true},    // notice-method dialog
    };
    for (const Case& c : cases) {
        MemoryProfile profile(kKey);
        Records r;
        SaveSettings(profile, r.base, r.notice, c.selection, r.mail);
        EXPECT_EQ(profile.HasSection("BaseSet"), c.base) << static_cast<int>(c.selection);
        EXPECT_EQ(profile.HasSection("MailComSet"), c.mail) << static_cast<int>(c.selection);
        EXPECT_EQ(profile.HasSection("NoticeMathod"), c.notice) << static_cast<int>(c.selection);
        EXPECT_FALSE(profile.HasSection("ScheduleControl"));
    }
}

// A switch counts only when it is exactly 1: just time adds 1, schedule day 2, day before 4, set
// day 32 and set time 64. Values of 2, -1, 3 or 256 add nothing, so the last row keeps only the
// day bit, 2.
TEST(NoticeMethods, OnlySwitchesHoldingOneCount) {
    struct Case {
        int32_t just, day, before, setDay, setTime;
        uint16_t expected;
    } cases[] = {
        {0, 0, 0, 0, 0, 0},   {1, 0, 0, 0, 0, 1},  {0, 1, 0, 0, 0, 2},
        {0, 0, 1, 0, 0, 4},   {0, 0, 0, 1, 0, 32}, {0, 0, 0, 0, 1, 64},
        {1, 1, 1, 1, 1, 103}, {0, 2, 0, 0, 0, 0},  {-1, 1, 3, 0, 256, 2},
    };
    for (const Case& c : cases) {
        NoticeSettings n;
        n.SendJustTime = c.just;
        n.SendSchDay = c.day;
        n.SendDayBefore = c.before;
        n.SendSetDay = c.setDay;
        n.SendSetTime = c.setTime;
        EXPECT_EQ(ComputeNoticeMethods(n), c.expected);

        // Saving recomputes the derived set from the switches.
        MemoryProfile profile(kKey);
        BaseSettings base;
        MailSettings mail;
        // Preset to 0xFFFF, so the check proves that SaveSettings writes the recomputed set back
        // into the record.
        n.NoticeMethods = 0xFFFF;
        SaveSettings(profile, base, n, SettingsSelection::Base, mail);
        EXPECT_EQ(n.NoticeMethods, c.expected);
    }
}

// Worked by hand for "ab" under the key "0123456789ABCDEF": 'a' - '0' = 0x31, '0' is even so
// the digits come low first: "13"; 'b' - '1' + 0x30 = 0x61, '1' is odd: "61"; then the padding
// zeros: 0 - '2' + 0x61 = 0x2F -> "F2", 0 - '3' + 0x93 = 0x60 -> "60", 0 - '4' + 0xC6 = 0x92 ->
// "29". Pair 16 is keyed by the zero byte and pair 17 starts the key again.
const std::string kAbScrambled =
    "1361F26029C59F2E469BCCC04DF8D2612A27A11D024367B9D0603D6EEAEF13748B44414337A46D09D3728ADF1005"
    "913D16A56E6BE5514687ABFD14A481B22F33";
const std::string kEmptyScrambled =
    "0DFFF26029C59F2E469BCCC04DF8D2612A27A11D024367B9D0603D6EEAEF13748B44414337A46D09D3728ADF1005"
    "913D16A56E6BE5514687ABFD14A481B22F33";

// Sixty-four bytes give 128 upper-case hex digits.
TEST(Password, ScramblesToKnownDigits) {
    EXPECT_EQ(ScramblePassword("ab", kKey), kAbScrambled);
    // An empty password is 128 digits too, not an empty value.
    EXPECT_EQ(ScramblePassword("", kKey), kEmptyScrambled);
    // Only the first 64 bytes count.
    EXPECT_EQ(ScramblePassword(std::string(64, 'p') + "tail", kKey),
              ScramblePassword(std::string(64, 'p'), kKey));
}

// Decoding reads digit pairs and ignores a lone last digit and anything past 128 digits. Any
// character is valued by the same rule, hex or not. Decoding ends at the zero padding, so an empty
// password reads back empty.
TEST(Password, UnscramblesStoredText) {
    struct Case {
        const char* what;
        std::string stored;
        std::string plain;
    } cases[] = {
        {"full", kAbScrambled, "ab"},
        {"empty value", "", ""},
        {"empty password", kEmptyScrambled, ""},
        {"two pairs", "1361", "ab"},
        {"one pair", "13", "a"},
        {"trailing single digit ignored", "1361F", "ab"},
        // 'f' has the value 47: 2 * 16 + 47 = 0x4F, + '2' - 0x61 = 0x20.
        {"lower-case digits follow the rule", "1361f2", "ab "},
        // 'Z' has the value 35: (35 * 16 + 35) mod 256 = 0x53, + '0' = 0x83.
        {"not hexadecimal", "ZZ", "\x83"},
        {"more than 128 digits", kAbScrambled + "0123", "ab"},
    };
    for (const Case& c : cases) EXPECT_EQ(UnscramblePassword(c.stored, kKey), c.plain) << c.what;
}

TEST(Password, RoundTripsRandomPasswordsAndKeys) {
    std::mt19937 rng(20080402);
    // Plain bytes run from 1 to 255, leaving out zero, which is the padding byte. Lengths stay
    // within the 64 bytes that count.
    std::uniform_int_distribution<int> byte(1, 255), printable(0x20, 0x7E), length(0, 64);
    for (int i = 0; i < 500; ++i) {
        std::string key(16, ' ');
        for (char& c : key) c = static_cast<char>(printable(rng));
        std::string plain(static_cast<std::size_t>(length(rng)), ' ');
        for (char& c : plain) c = static_cast<char>(byte(rng));
        std::string stored = ScramblePassword(plain, key);
        ASSERT_EQ(stored.size(), 128u);
        ASSERT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        ASSERT_EQ(UnscramblePassword(stored, key), plain) << "key " << key;
    }
}

TEST(Password, IsStoredScrambledAndLoadedPlain) {
    struct Case {
        const char* what;
        std::string plain;
        std::string loaded;
    } cases[] = {
        {"empty", "", ""},
        {"short", "ab", "ab"},
        {"japanese", "パス"_sj, "パス"_sj},
        {"64 bytes", std::string(64, 'q'), std::string(64, 'q')},
        {"70 bytes keep their first 64", std::string(64, 'q') + "rstuvw", std::string(64, 'q')},
    };
    for (const Case& c : cases) {
        MemoryProfile profile(kKey);
        Records r;
        r.mail.SmtpPass = c.plain;
        SaveSettings(profile, r.base, r.notice, SettingsSelection::Mail, r.mail);
        EXPECT_EQ(r.mail.SmtpPass, c.plain) << c.what;  // the record keeps the plain password
        std::string stored = profile.GetText("MailComSet", "SmtpPass", "");
        EXPECT_EQ(stored, ScramblePassword(c.plain, kKey)) << c.what;
        EXPECT_EQ(stored.size(), 128u) << c.what;
        // A password over 64 bytes loads back as its first 64.
        EXPECT_EQ(Load(profile).mail.SmtpPass, c.loaded) << c.what;
    }
}

TEST(Password, WithoutAUsableKeyIsNeitherReadNorOverwritten) {
    // None of these keys is sixteen printable characters: one is empty, one has five bytes, and
    // one has sixteen ending in a newline.
    for (std::string badKey : {"", "short", "0123456789ABCDE\n"}) {
        MemoryProfile profile(badKey);
        profile.SetText("MailComSet", "SmtpPass", kAbScrambled);
        profile.SetText("MailComSet", "SmtpUser", "old");
        Records r = Load(profile);
        // Without a usable key the stored password is not read.
        EXPECT_EQ(r.mail.SmtpPass, "");
        r.mail.SmtpUser = "new";
        r.mail.SmtpPass = "secret";
        SaveSettings(profile, r.base, r.notice, SettingsSelection::Mail, r.mail);
        EXPECT_EQ(profile.GetText("MailComSet", "SmtpUser", ""), "new");
        // The other mail values are saved, but the stored password stays as it was.
        EXPECT_EQ(profile.GetText("MailComSet", "SmtpPass", ""), kAbScrambled);
    }
}

// The keyring holds the password wherever one answers; the profile keeps it scrambled only where
// none does. One row per state of the two stores at a start.
TEST(PasswordInKeyring, LoadTakesItFromWhereItIsNewest) {
    // The keyring item is keyed by service and by the SMTP user.
    const SecretKey taro{"smtp", "taro"};
    // When the keyring answers and moving is allowed, a password in the profile wins over the
    // keyring's item. It is moved into the keyring and the profile is left empty, and an empty
    // password deletes the item. With the guard off or with no keyring, the profile's scrambled
    // value is used and nothing moves.
    struct Case {
        const char* what;
        bool keyringAnswers;
        std::optional<std::string> inKeyring;  // the keyring's item for taro
        std::optional<std::string> inProfile;  // a plain password, stored scrambled
        bool moveToKeyring;
        std::string loaded;
        PasswordPlace::Where where;
        bool moved;
        std::optional<std::string> keyringAfter;
        std::string profileAfter;  // SmtpPass as stored after the load
    } cases[] = {
        {"in the keyring", true, "kr", std::nullopt, true, "kr", PasswordPlace::Keyring, false,
         "kr", ""},
        {"in neither", true, std::nullopt, std::nullopt, true, "", PasswordPlace::Keyring, false,
         std::nullopt, ""},
        {"scrambled, moved into the keyring", true, std::nullopt, "old", true, "old",
         PasswordPlace::Keyring, true, "old", ""},
        {"scrambled is newer than the keyring's", true, "kr", "new", true, "new",
         PasswordPlace::Keyring, true, "new", ""},
        {"a cleared password clears the keyring's", true, "kr", "", true, "",
         PasswordPlace::Keyring, true, std::nullopt, ""},
        {"a reader without the guard moves nothing", true, "kr", "new", false, "new",
         PasswordPlace::Profile, false, "kr", ScramblePassword("new", kKey)},
        {"no keyring: the scrambled value", false, std::nullopt, "old", true, "old",
         PasswordPlace::Profile, false, std::nullopt, ScramblePassword("old", kKey)},
        {"no keyring and nothing scrambled", false, std::nullopt, std::nullopt, true, "",
         PasswordPlace::Profile, false, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        MemoryProfile profile(kKey);
        profile.SetText("MailComSet", "SmtpUser", "taro");
        if (c.inProfile)
            profile.SetText("MailComSet", "SmtpPass", ScramblePassword(*c.inProfile, kKey));
        MemorySecretStore keyring;
        if (c.inKeyring) keyring.Store(taro, "label", *c.inKeyring);
        // Items are placed before the keyring is made unavailable, so a row can hold an item that
        // the load cannot see.
        keyring.SetAvailable(c.keyringAnswers);
        Records r;
        // The last argument passes the keyring and the move guard.
        const PasswordPlace place =
            LoadSettings(profile, kFolder, r.mail, r.notice, r.base, {&keyring, c.moveToKeyring});
        EXPECT_EQ(r.mail.SmtpPass, c.loaded) << c.what;
        EXPECT_EQ(place.where, c.where) << c.what;
        EXPECT_EQ(place.moved, c.moved) << c.what;
        // An error text is reported exactly when the keyring does not answer.
        EXPECT_EQ(place.keyringError.empty(), c.keyringAnswers) << c.what;
        // Made available again so that the item left behind can be read for every row.
        keyring.SetAvailable(true);
        const SecretResult after = keyring.Lookup(taro);
        EXPECT_EQ(
            after.state == SecretResult::State::Done ? std::optional(after.secret) : std::nullopt,
            c.keyringAfter)
            << c.what;
        // GetText defaults to empty, so an empty stored value and a missing one both read as empty
        // here.
        EXPECT_EQ(profile.GetText("MailComSet", "SmtpPass", ""), c.profileAfter) << c.what;
    }
}

TEST(PasswordInKeyring, SaveStoresItLabelledUnderTheAccountAndKeepsNoneInTheProfile) {
    MemoryProfile profile(kKey);
    MemorySecretStore keyring;
    Records r;
    r.mail.SmtpUser = "taro";
    r.mail.SmtpServer = "smtp.example.jp";
    r.mail.SmtpPass = "パス"_sj;
    const PasswordPlace place =
        SaveSettings(profile, r.base, r.notice, SettingsSelection::Mail, r.mail, &keyring);
    // The item lies under service smtp and the SMTP user and holds the password unconverted. Its
    // label names the program, the user and the server.
    EXPECT_EQ(place.where, PasswordPlace::Keyring);
    ASSERT_EQ(keyring.Items().size(), 1u);
    const auto& [key, item] = *keyring.Items().begin();
    EXPECT_EQ(key.service, "smtp");
    EXPECT_EQ(key.account, "taro");
    EXPECT_EQ(item.secret, "パス"_sj);
    EXPECT_NE(item.label.find("Zentrova"), std::string::npos) << item.label;
    EXPECT_NE(item.label.find("taro"), std::string::npos) << item.label;
    EXPECT_NE(item.label.find("smtp.example.jp"), std::string::npos) << item.label;
    // The default of none shows that SmtpPass is present and empty, not missing.
    EXPECT_EQ(profile.GetText("MailComSet", "SmtpPass", "none"), "");
    Records again;
    LoadSettings(profile, kFolder, again.mail, again.notice, again.base, {&keyring});
    EXPECT_EQ(again.mail.SmtpPass, "パス"_sj);

    // An empty password removes the item rather than keeping an empty one.
    r.mail.SmtpPass.clear();
    SaveSettings(profile, r.base, r.notice, SettingsSelection::Mail, r.mail, &keyring);
    EXPECT_TRUE(keyring.Items().empty());
    EXPECT_EQ(profile.GetText("MailComSet", "SmtpPass", "none"), "");
}

TEST(PasswordInKeyring, SaveFallsBackToTheScrambledProfileValueWhenNoKeyringAnswers) {
    MemoryProfile profile(kKey);
    MemorySecretStore keyring;
    keyring.SetAvailable(false);
    Records r;
    r.mail.SmtpUser = "taro";
    r.mail.SmtpPass = "secret";
    const PasswordPlace place =
        SaveSettings(profile, r.base, r.notice, SettingsSelection::Mail, r.mail, &keyring);
    EXPECT_EQ(place.where, PasswordPlace::Profile);
    EXPECT_FALSE(place.keyringError.empty());
    // The error text must not contain the password.
    EXPECT_EQ(place.keyringError.find("secret"), std::string::npos);
    EXPECT_EQ(profile.GetText("MailComSet", "SmtpPass", ""), ScramblePassword("secret", kKey));
    // A save that does not touch MailComSet never asks the keyring.
    keyring.SetAvailable(true);
    SaveSettings(profile, r.base, r.notice, SettingsSelection::Base, r.mail, &keyring);
    EXPECT_TRUE(keyring.Items().empty());
}

TEST(Password, KeyMustBeSixteenPrintableCharacters) {
    EXPECT_TRUE(IsPasswordKey("0123456789ABCDEF"));
    // Any sixteen characters from space to ~ qualify. Tab, DEL, bytes above 0x7E and any length
    // other than sixteen do not.
    EXPECT_TRUE(IsPasswordKey(" !~}|{zyxwvutsrq"));
    EXPECT_FALSE(IsPasswordKey(""));
    EXPECT_FALSE(IsPasswordKey("0123456789ABCDE"));
    EXPECT_FALSE(IsPasswordKey("0123456789ABCDEFG"));
    EXPECT_FALSE(IsPasswordKey("0123456789ABCDE\t"));
    EXPECT_FALSE(IsPasswordKey("0123456789ABCDE\x7F"));
    EXPECT_FALSE(IsPasswordKey("0123456789ABCD\x82\xA0"));
}

}  // namespace
}  // namespace zentrova
