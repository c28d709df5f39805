/*
 * Checks the schedule listing that BuildListing makes from a fixture table, and the six two-byte
 * notice marks that ListingMarks makes for one entry. The listing holds bytes, so expectations go
 * through Sj one way or Utf8 the other. The tests cover the header and legend of an empty table,
 * fields that line up under the header's column titles, every combination of chosen and sent
 * notice methods, the order of entries that start at the same time, and the cutting of very long
 * texts.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/Listing.h"
#include "support/ScheduleFixture.h"
#include "text/Format.h"

namespace zentrova::testing {
namespace {

class ListingTest : public ScheduleFixture {};

// With no entries, Listing is empty but the header and legend keep their fixed sizes. Legend's
// first and last newline must fall at the same place, so it holds at most one line break.
TEST_F(ListingTest, EmptyTableStillHasHeaderAndLegend) {
    const ListingTexts texts = BuildListing(table);
    EXPECT_TRUE(texts.Listing.empty());
    EXPECT_EQ(texts.Header.size(), 95u);
    EXPECT_EQ(texts.Legend.size(), 177u);
    EXPECT_EQ(texts.Legend.find('\n'), texts.Legend.rfind('\n'));
    // rfind with position 0 succeeds only at 0, so this checks that the header begins with these
    // titles.
    EXPECT_EQ(Utf8(texts.Header).rfind("No.  予定       開始", 0), 0u);
}

// The meeting starts last, so it is listed third. AtTime is chosen but not sent and shows as the
// circled first mark; DayBefore is chosen and sent and shows as the full-width third mark.
TEST_F(ListingTest, ExampleLineAndHeaderColumnsLineUp) {
    Add(At(2008, 4, 8, 9, 0), AtTime, "a");
    Add(At(2008, 4, 9, 9, 0), AtTime, "b");
    ScheduleEntry& meeting = Add(At(2008, 4, 10, 9, 0), AtTime | DayBefore, "会議");
    meeting.EndHour = 10;
    meeting.EndMinute = 30;
    meeting.SentState = DayBefore;
    const ListingTexts texts = BuildListing(table);
    // The substring runs from the number to the end of the listing, CR LF included, because the
    // meeting is the last line.
    const std::size_t third = texts.Listing.find("0003 ");
    ASSERT_NE(third, std::string::npos);
    const std::string line = texts.Listing.substr(third);
    EXPECT_EQ(Utf8(line),
              "0003 2008/04/10 09:00-10:30 ①－３－－－ 00 000 会議  To:  Cc:  Bcc:\r\n");
    // Every field starts under its column title (byte positions, one column per byte).
    const struct {
        const char* title;
        std::size_t position;
        const char* field;
    } columns[] = {{"No.", 0, "0003"},    {"予定", 5, "2008/04/10"}, {"開始", 16, "09:00"},
                   {"終了", 22, "10:30"}, {"予定通知方法", 28, "①"}, {"日", 41, "00"},
                   {"分", 44, "000"},     {"件名", 48, "会議"}};
    // Both checks use byte offsets. For example, "0003 " is 5 bytes, so the date must start at
    // byte 5, the same offset where the header holds its title.
    for (const auto& c : columns) {
        EXPECT_EQ(texts.Header.find(Sj(c.title)), c.position) << c.title;
        EXPECT_EQ(line.compare(c.position, Sj(c.field).size(), Sj(c.field)), 0) << c.title;
    }
}

struct MarkCase {
    const char* name;
    uint16_t methods;
    uint16_t sentState;
    const char* marks;  // the 12 bytes in hex
};

// Each byte becomes two upper-case hex digits, so the 12 mark bytes of one entry give the 24
// digits in each case.
std::string Hex(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) out += text::Format("%02X", c);
    return out;
}

class MarksTest : public ListingTest, public ::testing::WithParamInterface<MarkCase> {};

// The entry has no subject; only its methods and SentState differ between cases.
TEST_P(MarksTest, SixDoubleByteMarks) {
    const MarkCase& c = GetParam();
    ScheduleEntry& entry = Add(At(2008, 4, 10, 9, 0), c.methods);
    entry.SentState = c.sentState;
    EXPECT_EQ(Hex(ListingMarks(entry)), c.marks);
}

// Per position: circled = chosen, not sent; full-width = chosen and sent; blank + digit = sent
// through the settings although not chosen; 817C otherwise.
const MarkCase kMarkCases[] = {
    {"NothingChosen", 0, 0, "817C817C817C817C817C817C"},
    {"AllChosenNoneSent", 31, 0, "87408741874287438744817C"},
    {"AllChosenAllSent", 31, 31, "82508251825282538254817C"},
    {"NoneChosenSettingsSentAll", 0, 1 | 2 | 4 | 32 | 64, "20312032203320342035817C"},
    {"SettingsDaysSentWithoutEntryDays", 0, 32, "817C817C817C2034817C817C"},
    {"EntryDaysChosenOnlySettingsDaysSent", 8, 32, "817C817C817C8743817C817C"},
    {"EntryDaysChosenAndSent", 8, 8, "817C817C817C8253817C817C"},
    {"EntryBitSentButNotChosenShowsNothing", 0, 8 | 16, "817C817C817C817C817C817C"},
    {"EntryTimeChosenSettingsTimeSent", 16, 64, "817C817C817C817C8744817C"},
    {"MixedFirstThree", 1 | 4, 2 | 4, "874020328252817C817C817C"},
};

// Each instance is named after its case, so a failure names the combination.
INSTANTIATE_TEST_SUITE_P(Combinations, MarksTest, ::testing::ValuesIn(kMarkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Excluded replaces all six marks with a fixed text even though AtTime is chosen. OwnSettingsOnly
// still shows the entry's own chosen method as a circled mark.
TEST_F(ListingTest, ExcludedIsListedAsDeletedOwnSettingsOnlyIsNot) {
    ScheduleEntry& excluded = Add(At(2008, 4, 10, 9, 0), AtTime);
    excluded.Options = Excluded;
    EXPECT_EQ(Utf8(ListingMarks(excluded)), "－－削除－－");
    ScheduleEntry& own = Add(At(2008, 4, 10, 9, 0), AtTime);
    own.Options = OwnSettingsOnly;
    EXPECT_EQ(Utf8(ListingMarks(own)), "①－－－－－");
}

// "first" and "second" start at the same minute, and the one added later is listed first. The
// numbers count listing lines, not table positions. An entry without an end time shows "xx:xx".
// DaysBefore 3 and TimeBeforeMinutes 120 fill the "03" and "120" columns.
TEST_F(ListingTest, EqualStartsLaterPositionFirstAndNumbersCountLines) {
    Add(At(2008, 4, 10, 9, 0), 0, "first").DaysBefore = 3;
    Add(At(2008, 4, 10, 9, 0), 0, "second").TimeBeforeMinutes = 120;
    Add(At(2008, 4, 9, 9, 0), 0, "earlier").To = "t@x";
    EXPECT_EQ(BuildListing(table).Listing, "0001 2008/04/09 09:00-xx:xx " + Sj("－－－－－－") +
                                               " 00 000 earlier  To:t@x  Cc:  Bcc:\r\n"
                                               "0002 2008/04/10 09:00-xx:xx " +
                                               Sj("－－－－－－") +
                                               " 00 120 second  To:  Cc:  Bcc:\r\n"
                                               "0003 2008/04/10 09:00-xx:xx " +
                                               Sj("－－－－－－") +
                                               " 03 000 first  To:  Cc:  Bcc:\r\n");
}

// The subject is one single-byte 'a' followed by 1500 two-byte characters. Its cut may therefore
// end one byte short, so "  To:" lands at 1022 or 1023. Converting the part before it must replace
// nothing, which shows that no character was split. The 2000-byte Cc is cut so that the tail is
// 1023 bytes and the line still ends with CR LF.
TEST_F(ListingTest, LongTextsAreCutAndTheLineStillEnds) {
    std::string subject = "a";
    for (int i = 0; i < 1500; ++i) subject += "あ";
    ScheduleEntry& entry = Add(At(2008, 4, 10, 9, 0), 0, subject);
    entry.Cc = std::string(2000, 'c');
    const std::string listing = BuildListing(table).Listing;
    const std::size_t toAt = listing.find("  To:");
    ASSERT_NE(toAt, std::string::npos);
    EXPECT_LE(toAt, 1023u);
    EXPECT_GE(toAt, 1022u);
    std::size_t replaced = 0;
    text::Cp932ToUtf8(listing.substr(0, toAt), &replaced);
    EXPECT_EQ(replaced, 0u);
    EXPECT_EQ(listing.size() - toAt, 1023u);
    EXPECT_EQ(listing.substr(listing.size() - 2), "\r\n");
}

}  // namespace
}  // namespace zentrova::testing
