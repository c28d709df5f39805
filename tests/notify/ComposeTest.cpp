/*
 * Checks how a schedule entry and the notice settings become a notification mail and its log
 * lines. It covers the subject with its header and times, the body as a quoted expression joined
 * by line breaks, the merged To and Cc lists, and the cuts that keep each text within its room.
 * Each test starts from the fixture's 2008/04/10 09:00-10:30 entry and changes the entry or the
 * default NoticeSettings. It then compares the composed mail or log line, mostly after converting
 * it to UTF-8.
 */
#include <gtest/gtest.h>

#include <string>

#include "notify/DueRules.h"
#include "notify/NotificationLog.h"
#include "notify/NotificationMail.h"
#include "schedule/ScheduleEntry.h"
#include "settings/Settings.h"
#include "support/ScheduleFixture.h"

namespace zentrova::testing {
namespace {

class ComposeTest : public ScheduleFixture {
protected:
    // Adds the entry every compose test starts from: a DayBefore entry running 09:00-10:30 whose
    // body holds two lines split by the line-break marker, so the body expression shows the join.
    // Callers get a reference into the table and may change its fields before composing.
    ScheduleEntry& Meeting() {
        ScheduleEntry& entry = Add(At(2008, 4, 10, 9, 0), DayBefore, "会議");
        entry.EndHour = 10;
        entry.EndMinute = 30;
        entry.Body = std::string("A") + LineBreakMarker + "B";
        return entry;
    }
    // Stays at its default values unless a test changes it; the default supplies the subject
    // header the first test expects.
    NoticeSettings notice;
};

TEST_F(ComposeTest, DefaultSettingsGiveHeaderDateAndQuotedBody) {
    const ScheduleEntry& entry = Meeting();
    const NotificationMail mail = ComposeNotification(entry, notice);
    EXPECT_EQ(Utf8(mail.Subject), "[予定] 04/10 09:00-10:30 会議");
    EXPECT_EQ(mail.Body, "\"A\" & VbCrLf & \"B\"");
    EXPECT_EQ(Utf8(MethodLogLine(entry, DayBefore)), "[１日前＿＿] 04/10 09:00 会議");
}

TEST_F(ComposeTest, BodyWithScheduleLineAndSubjectWithoutHeader) {
    ScheduleEntry& entry = Meeting();
    // An end of -1 means no end time: both the subject and the schedule line then show xx:xx in
    // its place.
    entry.EndHour = entry.EndMinute = -1;
    notice.BodyAddSchedule = 1;
    notice.SubAddSchedule = 0;
    notice.SubjectHed.clear();
    const NotificationMail mail = ComposeNotification(entry, notice);
    EXPECT_EQ(Utf8(mail.Subject), "会議");
    // With BodyAddSchedule set, the body opens with the full-date schedule line as its own quoted
    // part, ahead of the entry's own lines.
    EXPECT_EQ(mail.Body, "\"2008/04/10 09:00-xx:xx\" & VbCrLf & \"A\" & VbCrLf & \"B\"");
}

TEST_F(ComposeTest, NoEndTimeInSubject) {
    ScheduleEntry& entry = Meeting();
    entry.EndHour = entry.EndMinute = -1;
    EXPECT_EQ(Utf8(ComposeNotification(entry, notice).Subject), "[予定] 04/10 09:00-xx:xx 会議");
}

TEST_F(ComposeTest, EachMethodLogsItsLabel) {
    // Each of the seven method flags maps to a fixed label, and the two settings-driven ones use
    // parentheses instead of brackets. Every log line carries only the start, never the 10:30 end.
    const struct {
        uint16_t method;
        const char* label;
    } cases[] = {{AtTime, "[予定日時＿]"},         {OnDay, "[予定日＿＿]"},
                 {DayBefore, "[１日前＿＿]"},      {SetDays, "[指定日数前]"},
                 {SetTime, "[指定時間前]"},        {SettingsSetDays, "(指定日数前)"},
                 {SettingsSetTime, "(指定時間前)"}};
    const ScheduleEntry& entry = Meeting();
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8(MethodLogLine(entry, c.method)), std::string(c.label) + " 04/10 09:00 会議")
            << c.method;
    }
}

struct RecipientCase {
    const char* name;
    bool ownOnly;
    const char* entryTo;
    const char* entryCc;
    const char* settingsTo;
    const char* settingsCc;
    const char* to;
    const char* cc;
};

class RecipientTest : public ComposeTest, public ::testing::WithParamInterface<RecipientCase> {};

TEST_P(RecipientTest, JoinsEntryAndSettings) {
    const RecipientCase& c = GetParam();
    ScheduleEntry& entry = Meeting();
    entry.Options = c.ownOnly ? OwnSettingsOnly : 0;
    entry.To = c.entryTo;
    entry.Cc = c.entryCc;
    notice.ToAddress = c.settingsTo;
    notice.CcAddress = c.settingsCc;
    const NotificationMail mail = ComposeNotification(entry, notice);
    EXPECT_EQ(mail.To, c.to);
    EXPECT_EQ(mail.Cc, c.cc);
    // HasRecipient follows the To list alone: every case with an empty To expects no recipient.
    EXPECT_EQ(mail.HasRecipient(), *c.to != '\0');
}

// The entry's list comes first and the settings list is appended after a semicolon. With an empty
// settings list the separator stays (e@x;), while an empty entry list adds none (gc@x).
// OwnSettingsOnly drops the settings lists entirely, so an empty entry list leaves no recipient
// even when the settings hold addresses.
const RecipientCase kRecipientCases[] = {
    {"SettingsOnly", false, "", "", "g@x", "gc@x", "g@x", "gc@x"},
    {"EntryWithEmptySettingKeepsSeparator", false, "e@x", "ec@x", "", "", "e@x;", "ec@x;"},
    {"Both", false, "e@x", "", "g@x", "gc@x", "e@x;g@x", "gc@x"},
    {"NeitherHasNoRecipient", false, "", "", "", "", "", ""},
    {"OwnOnlyIgnoresSettings", true, "e@x", "", "g@x", "gc@x", "e@x", ""},
    {"OwnOnlyEmptyHasNoRecipient", true, "", "", "g@x", "gc@x", "", ""},
};

INSTANTIATE_TEST_SUITE_P(Addresses, RecipientTest, ::testing::ValuesIn(kRecipientCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComposeTest, NoAddressLine) {
    ScheduleEntry& entry = Meeting();
    entry.Options = OwnSettingsOnly;
    const NotificationMail mail = ComposeNotification(entry, notice);
    // OwnSettingsOnly together with the fixture's empty entry lists leaves To empty. The
    // no-address log line then shows the full year, unlike the method and hourly lines.
    EXPECT_FALSE(mail.HasRecipient());
    EXPECT_EQ(Utf8(NoAddressLogLine(entry)), "送信先アドレスが有りません 2008/04/10 09:00 会議");
}

TEST_F(ComposeTest, HourlyLimitLine) {
    EXPECT_EQ(Utf8(HourlyLimitLogLine(Meeting())), "送信回数オーバー 04/10 09:00 会議");
}

// ---- texts longer than their room -----------------------------------------------------------

TEST_F(ComposeTest, LongSubjectIsCutAtACharacterBoundary) {
    // 300 single bytes plus 150 double-byte characters make 600 bytes. The subject is cut to at
    // most 255 bytes, and because the cut only backs off to a character boundary it loses at most
    // one byte, hence the 254 floor.
    ScheduleEntry& entry = Meeting();
    entry.Subject = Sj(std::string(300, 'a'));
    for (int i = 0; i < 150; ++i) entry.Subject += Sj("あ");
    const std::string subject = ComposeNotification(entry, notice).Subject;
    EXPECT_LE(subject.size(), 255u);
    EXPECT_GE(subject.size(), 254u);
    for (int odd = 0; odd < 2; ++odd) {
        // Japanese text after an odd-length prefix: the cut must still fall between characters.
        entry.Subject = std::string(static_cast<std::size_t>(odd), 'a');
        for (int i = 0; i < 200; ++i) entry.Subject += Sj("あ");
        std::size_t replaced = 0;
        const std::string cut = ComposeNotification(entry, notice).Subject;
        // Converting the cut subject back from CP932 counts replaced bytes; a count of zero means
        // no double-byte character was split in half.
        text::Cp932ToUtf8(cut, &replaced);
        EXPECT_EQ(replaced, 0u) << odd;
        EXPECT_LE(cut.size(), 255u);
    }
}

// Bodies whose room ends at every kind of token: a double-byte character, a doubled quote, a
// line-break marker. The cut body is still one valid expression of at most 25,599 bytes.
class LongBodyTest : public ComposeTest, public ::testing::WithParamInterface<int> {};

TEST_P(LongBodyTest, StaysAValidExpression) {
    ScheduleEntry& entry = Meeting();
    entry.Body = std::string(static_cast<std::size_t>(GetParam()), 'z');
    while (entry.Body.size() < 30000) entry.Body += Sj("あ\"\"い") + LineBreakMarker + "b";
    notice.BodyAddSchedule = GetParam() % 2;
    const std::string body = ComposeNotification(entry, notice).Body;
    EXPECT_LE(body.size(), 25599u);
    EXPECT_GE(body.size(), 25599u - 14);
    EXPECT_TRUE(IsValidExpression(body));
}

INSTANTIATE_TEST_SUITE_P(Offsets, LongBodyTest, ::testing::Range(0, 16));

TEST_F(ComposeTest, ShortBodyIsUntouched) {
    ScheduleEntry& entry = Meeting();
    entry.Body = std::string(25597, 'q');
    // 25,597 bytes plus the two enclosing quotes come to exactly the 25,599-byte room, so nothing
    // is cut.
    EXPECT_EQ(ComposeNotification(entry, notice).Body, "\"" + entry.Body + "\"");
}

TEST_F(ComposeTest, LongAddressListKeepsWholeAddresses) {
    ScheduleEntry& entry = Meeting();
    std::string list;
    for (int i = 0; i < 100; ++i)
        list += (i ? ";" : "") + std::string("user") + std::to_string(1000 + i) + "@example.com";
    entry.To = list;
    notice.ToAddress = "boss@example.com";
    const std::string to = ComposeNotification(entry, notice).To;
    // Within 1,023 bytes, 48 addresses fit (48 × 21 − 1 = 1,007) and a 49th would reach 1,028. So
    // To ends just before a separator, and the settings address, which would follow the entry
    // list, is not reached.
    ASSERT_LE(to.size(), 1023u);
    EXPECT_GT(to.size(), 1000u);
    EXPECT_EQ(list.compare(0, to.size(), to), 0);
    EXPECT_EQ(list[to.size()], ';');
}

TEST_F(ComposeTest, MakeDueParamsTakesTheFourNoticeValues) {
    notice.NoticeMethods = AtTime | SettingsSetTime;
    notice.SendSetDayCount = 3;
    notice.SendSetTimeCount = 90;
    notice.DayScheduleTime = 600;
    // MakeDueParams copies the method flags, the day and minute leads and the daily time from the
    // notice into the fields the due rules read.
    const DueParams params = MakeDueParams(notice);
    EXPECT_EQ(params.GlobalMethods, AtTime | SettingsSetTime);
    EXPECT_EQ(params.DaysBeforeCount, 3);
    EXPECT_EQ(params.TimeBeforeMinutes, 90);
    EXPECT_EQ(params.DailyTime, 600);
}

}  // namespace
}  // namespace zentrova::testing
