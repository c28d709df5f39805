/*
 * Checks the digest mails that list a range of days. It covers the title naming the days covered,
 * each entry's line with weekday and times, which entries fall in the range and in what order, and
 * the subject header. It also checks how an overlong text is cut after whole lines and marked with
 * an ellipsis part. Tests add entries through the fixture's table and build the digest for a given
 * current time.
 */
#include <gtest/gtest.h>

#include <string>

#include "notify/Digest.h"
#include "support/ScheduleFixture.h"

namespace zentrova::testing {
namespace {

class DigestTest : public ScheduleFixture {
protected:
    // Both helpers build the full digest and keep one part as UTF-8, so tests compare against
    // readable text.
    std::string TitleOf(DigestKind kind, const CalendarTime& now) {
        return Utf8(BuildDigest(table, kind, now).Title);
    }
    std::string TextOf(DigestKind kind, const CalendarTime& now) {
        return Utf8(BuildDigest(table, kind, now).Text);
    }
};

struct RangeCase {
    const char* name;
    DigestKind kind;
    CalendarTime now;
    const char* title;
};

class DigestRangeTest : public DigestTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(DigestRangeTest, TitleNamesTheDaysCovered) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(TitleOf(c.kind, c.now), c.title);
    // The title alone, as the test run takes it, without building the text.
    EXPECT_EQ(Utf8(DigestTitle(c.kind, c.now)), c.title);
}

// 2008/03/30 is a Sunday, 2008/04/05 a Saturday.
const RangeCase kRangeCases[] = {
    {"ThisWeekOnSunday", DigestKind::ThisWeek, At(2008, 3, 30, 9, 0),
     "今週の予定(2008/03/30-2008/04/05)"},
    {"ThisWeekOnSaturday", DigestKind::ThisWeek, At(2008, 4, 5, 23, 59),
     "今週の予定(2008/03/30-2008/04/05)"},
    {"NextWeekOnSaturday", DigestKind::NextWeek, At(2008, 4, 5, 9, 0),
     "次週の予定(2008/04/06-2008/04/12)"},
    {"NextWeekAcrossYear", DigestKind::NextWeek, At(2008, 12, 26, 9, 0),
     "次週の予定(2008/12/28-2009/01/03)"},
    {"Today", DigestKind::Today, At(2024, 4, 3, 18, 0), "今日の予定(2024/04/03)"},
    {"TomorrowOnLeapDay", DigestKind::Tomorrow, At(2008, 2, 28, 9, 0), "明日の予定(2008/02/29)"},
    {"DayAfterTomorrowAcrossMonth", DigestKind::DayAfterTomorrow, At(2008, 2, 28, 9, 0),
     "明後日の予定(2008/03/01)"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, DigestRangeTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DigestTest, EmptyRangeGivesTheNoScheduleBody) {
    Add(At(2008, 4, 3, 10, 0));
    // The only entry is on 04/03 while today is 04/02. So the text stays empty, and only the mail
    // body puts the quoted no-schedule line in its place.
    const Digest digest = BuildDigest(table, DigestKind::Today, At(2008, 4, 2, 9, 0));
    EXPECT_TRUE(digest.Text.empty());
    EXPECT_EQ(Utf8(DigestMailBody(digest)), "\"スケジュールは有りません。\"");
}

TEST_F(DigestTest, LineShowsWeekdayAndNoEndTime) {
    // An entry added with method 0 is still listed. 2024/04/03 is a Wednesday, and the unset end
    // shows as xx:xx.
    Add(At(2024, 4, 3, 10, 0), 0, "打合せ");
    EXPECT_EQ(TextOf(DigestKind::Today, At(2024, 4, 3, 18, 0)), "\"04/03(水) 10:00-xx:xx 打合せ\"");
}

TEST_F(DigestTest, WeekListsItsDaysInStartOrderOnly) {
    // Next week from Saturday 04/05 runs from 04/06 to 04/12, so the entries just outside either
    // end are left out. The Excluded entry is dropped, while the one with every method already
    // sent is still listed. Lines come out in start order although they were added out of order.
    ScheduleEntry& saturday = Add(At(2008, 4, 12, 23, 30), 0, "sat");  // last day of next week
    saturday.EndHour = 23;
    saturday.EndMinute = 59;
    Add(At(2008, 4, 13, 0, 0), 0, "sun after");  // the Sunday after: not listed
    Add(At(2008, 4, 6, 0, 0), 0, "sun");
    Add(At(2008, 4, 5, 23, 59), 0, "this week");  // before the range
    Add(At(2008, 4, 8, 12, 0), 0, "excluded").Options = Excluded;
    Add(At(2008, 4, 8, 12, 0), 0, "sent").SentState = 127;
    EXPECT_EQ(TextOf(DigestKind::NextWeek, At(2008, 4, 5, 9, 0)),
              "\"04/06(日) 00:00-xx:xx sun\" & VbCrLf & "
              "\"04/08(火) 12:00-xx:xx sent\" & VbCrLf & "
              "\"04/12(土) 23:30-23:59 sat\"");
}

TEST_F(DigestTest, EqualStartsListTheLaterTablePositionFirst) {
    Add(At(2008, 4, 2, 10, 0), 0, "first");
    Add(At(2008, 4, 2, 10, 0), 0, "second");
    EXPECT_EQ(TextOf(DigestKind::Today, At(2008, 4, 2, 9, 0)),
              "\"04/02(水) 10:00-xx:xx second\" & VbCrLf & \"04/02(水) 10:00-xx:xx first\"");
}

TEST_F(DigestTest, QuoteInSubjectIsDoubled) {
    Add(At(2008, 4, 2, 10, 0), 0, "say \"hi\"");
    const Digest digest = BuildDigest(table, DigestKind::Today, At(2008, 4, 2, 9, 0));
    // Doubling the quotes keeps the subject inside one string literal, which is what
    // IsValidExpression checks.
    EXPECT_EQ(digest.Text, "\"04/02(" + Sj("水") + ") 10:00-xx:xx say \"\"hi\"\"\"");
    EXPECT_TRUE(IsValidExpression(digest.Text));
}

TEST_F(DigestTest, SubjectCarriesTheHeader) {
    // The default settings carry a header that goes before the title with one space between them;
    // an empty header leaves the title alone.
    NoticeSettings notice;
    EXPECT_EQ(Utf8(DigestSubject(notice, Sj("今日の予定(2024/04/03)"))),
              "[予定] 今日の予定(2024/04/03)");
    notice.SubjectHed.clear();
    EXPECT_EQ(Utf8(DigestSubject(notice, Sj("今日の予定(2024/04/03)"))), "今日の予定(2024/04/03)");
}

TEST_F(DigestTest, UnknownKindGivesBothEmpty) {
    Add(At(2008, 4, 2, 10, 0));
    // A kind value outside the handled ones gives an empty title and an empty text, from both
    // BuildDigest and DigestTitle.
    const Digest digest = BuildDigest(table, static_cast<DigestKind>(3), At(2008, 4, 2, 9, 0));
    EXPECT_TRUE(digest.Title.empty());
    EXPECT_TRUE(digest.Text.empty());
    EXPECT_TRUE(DigestTitle(static_cast<DigestKind>(3), At(2008, 4, 2, 9, 0)).empty());
}

// ---- a text longer than the room ---------------------------------------------------------

// A line is 24 bytes around its subject ("04/02(水) 10:00-xx:xx " and two quotes).
constexpr std::size_t kLineFrame = 24;

struct SizeCase {
    const char* name;
    int entries;
    std::size_t subjectBytes;
    bool cut;
};

class DigestSizeTest : public DigestTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(DigestSizeTest, KeepsWholeLinesAndMarksTheCut) {
    const SizeCase& c = GetParam();
    // Each subject starts with a four-digit number and is padded with s up to subjectBytes, so
    // every line is exactly kLineFrame + subjectBytes bytes. Starts are spread over 10:00-10:59.
    for (int i = 0; i < c.entries; ++i) {
        std::string subject = std::to_string(1000 + i);
        subject += std::string(c.subjectBytes - subject.size(), 's');
        Add(At(2008, 4, 2, 10, i % 60), 0, subject);
    }
    const std::string out = BuildDigest(table, DigestKind::Today, At(2008, 4, 2, 9, 0)).Text;
    EXPECT_LE(out.size(), 25599u);
    EXPECT_TRUE(IsValidExpression(out));
    const std::string ellipsis = " & VbCrLf & \"" + Sj("…") + "\"";
    const bool endsWithEllipsis =
        out.size() >= ellipsis.size() &&
        out.compare(out.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    EXPECT_EQ(endsWithEllipsis, c.cut);
    if (!c.cut) {
        // Uncut lines are joined by the 12-byte " & VbCrLf & " separator. For example, 100 lines
        // of 224 bytes give 22,400 + 99 × 12 = 23,588 bytes, which is within the room.
        EXPECT_EQ(out.size(), c.entries * (kLineFrame + c.subjectBytes) +
                                  static_cast<std::size_t>(c.entries - 1) * 12);
    } else if (c.entries > 1) {
        // The cut falls after a whole line: every line before the ellipsis is complete, and
        // the next whole line would not have fitted.
        const std::size_t line = kLineFrame + c.subjectBytes;
        // Inverts that size formula to count the kept lines. For TwoLinesJustOverTheRoom one line
        // is 12,814 bytes and two would need 25,640, so (12,814 + 12) / 12,826 = 1 line is kept
        // before the ellipsis.
        const std::size_t kept = (out.size() - ellipsis.size() + 12) / (line + 12);
        EXPECT_EQ(out.size() - ellipsis.size(), kept * line + (kept - 1) * 12);
        EXPECT_GT(out.size() + line + 12, 25599u);
    }
}

// A single line of 24 + 25,575 bytes fills the 25,599-byte room exactly; one more byte forces the
// cut.
const SizeCase kSizeCases[] = {
    {"OneLineExactlyTheRoom", 1, 25599 - kLineFrame, false},
    {"OneLineOneByteTooLong", 1, 25600 - kLineFrame, true},
    {"ManyLinesFit", 100, 200, false},
    {"ManyLinesCut", 1000, 200, true},
    {"TwoLinesJustOverTheRoom", 2, 12790, true},
};

INSTANTIATE_TEST_SUITE_P(Sizes, DigestSizeTest, ::testing::ValuesIn(kSizeCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
