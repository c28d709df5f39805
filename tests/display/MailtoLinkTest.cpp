/*
 * Tests ComposeMailto, which turns a schedule entry and the notice settings into a mailto: link
 * and a body expression. It also tests BuildSelectList and PickListed, which number entries by
 * start for the sending dialog. Each link can be checked two ways. IsValidMailto scans it
 * character by character against the URL form. Parse splits it back into the To part and named
 * fields and percent-decodes each one, as a mail program would. The tests then compare the decoded
 * addresses, subject and body with expected UTF-8 text, and the field order with an expected list.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

#include "display/MailtoLink.h"
#include "support/ScheduleFixture.h"

namespace zentrova::testing {
namespace {

// A mailto: link taken apart the way a mail program reads it: the To part and each field,
// percent-decoded (UTF-8).
struct ParsedLink {
    // The decoded To part; it is empty when the link goes straight from "mailto:" to "?".
    std::string to;
    std::map<std::string, std::string> fields;
    // Field names in link order, because the map loses the order the form tests check.
    std::vector<std::string> order;
};

// Each "%XX" becomes one byte, and every other character is copied. An escape with fewer than two
// characters after the '%' is copied as it stands.
std::string PercentDecode(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

ParsedLink Parse(const std::string& link) {
    ParsedLink parsed;
    // A link without the scheme fails the test but is still parsed from offset 7.
    EXPECT_EQ(link.rfind("mailto:", 0), 0u) << link;
    const std::size_t query = link.find('?');
    // 7 is the length of "mailto:". Without a '?', the whole rest is the To part.
    parsed.to =
        PercentDecode(link.substr(7, query == std::string::npos ? std::string::npos : query - 7));
    // Without a '?', start is already at the end, so no fields are read.
    std::size_t start = query == std::string::npos ? link.size() : query + 1;
    while (start < link.size()) {
        std::size_t end = link.find('&', start);
        if (end == std::string::npos) end = link.size();
        const std::string field = link.substr(start, end - start);
        const std::size_t eq = field.find('=');
        const std::string name = field.substr(0, eq);
        // A field name that appears twice fails the test; the later value overwrites the earlier.
        EXPECT_EQ(parsed.fields.count(name), 0u) << "field twice: " << name;
        parsed.fields[name] = PercentDecode(field.substr(eq + 1));
        parsed.order.push_back(name);
        // Skips the '&'; after the last field start passes the end and the loop stops.
        start = end + 1;
    }
    return parsed;
}

// One qchar of RFC 6068 at link[i] (unreserved, some-delims, or %XX with upper-case hex digits);
// advances i past it.
bool ConsumeQchar(const std::string& link, std::size_t& i) {
    // '&', '=', '?', '#', '%', '+', '/', '"' and the space are absent, so a link can carry them
    // only as escapes.
    static constexpr std::string_view kPlain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._~!$'()*,;:@-";
    // Only upper-case digits, so "%e4" is rejected.
    static constexpr std::string_view kHex = "0123456789ABCDEF";
    if (kPlain.find(link[i]) != std::string_view::npos) {
        ++i;
        return true;
    }
    // An escape needs two hex digits after the '%' inside the link; "%4" at the end fails here.
    if (link[i] == '%' && i + 2 < link.size() && kHex.find(link[i + 1]) != kHex.npos &&
        kHex.find(link[i + 2]) != kHex.npos) {
        i += 3;
        return true;
    }
    return false;
}

// Only what RFC 6068 allows in a mailto: URL: "mailto:", the To part in qchars, then optionally
// "?name=value" fields joined by "&" (lower-case names, values in qchars). A plain loop rather
// than a regular expression: a body of 25 KB would drive std::regex's recursion off the stack.
bool IsValidMailto(const std::string& link) {
    static constexpr std::string_view kScheme = "mailto:";
    if (link.compare(0, kScheme.size(), kScheme) != 0) return false;
    std::size_t i = kScheme.size();
    // Stops at the first character that is not a qchar; the loop below then requires it to be the
    // next separator.
    const auto skipQchars = [&] {
        while (i < link.size() && ConsumeQchar(link, i)) {
        }
    };
    skipQchars();
    // The first field must follow '?', and every later one must follow '&'. A second '?' where '&'
    // is due fails, as in "?subject=x?body=y".
    for (char separator = '?'; i < link.size(); separator = '&') {
        if (link[i++] != separator) return false;
        const std::size_t nameStart = i;
        while (i < link.size() && link[i] >= 'a' && link[i] <= 'z') ++i;
        // Rejects an empty name (covering a trailing "?" or "&"), a name that runs to the end, and
        // a name followed by anything but '='.
        if (i == nameStart || i == link.size() || link[i++] != '=') return false;
        skipQchars();
    }
    return true;
}

// The form check itself, so that a link it waves through is really well-formed.
TEST(MailtoFormTest, AcceptsOnlyTheUrlForm) {
    struct Case {
        const char* link;
        bool valid;
    };
    const Case cases[] = {
        {"mailto:", true},
        {"mailto:a@b.jp,c@d.jp", true},
        {"mailto:a@b.jp?subject=%E4%BC%9A&body=", true},
        {"mailto:?cc=x@y.jp", true},
        {"mailto:a@b.jp?subject=x&body=%0D%0A", true},
        {"mail:a@b.jp", false},
        {"mailto:a b@c.jp", false},   // a space must be %20
        {"mailto:a@b.jp?", false},    // "?" with no field
        {"mailto:a@b.jp?=x", false},  // a field without a name
        {"mailto:a@b.jp?Subject=x", false},
        {"mailto:a@b.jp?subject", false},  // a name without "="
        {"mailto:a@b.jp?subject=x&", false},
        {"mailto:a@b.jp?subject=x?body=y", false},
        {"mailto:%e4", false},  // lower-case hex
        {"mailto:%4", false},   // cut-off escape
        {"mailto:a@b.jp?body=%0", false},
    };
    // The failing link is printed with the mismatch.
    for (const Case& c : cases) EXPECT_EQ(IsValidMailto(c.link), c.valid) << c.link;
}

class MailtoLinkTest : public ScheduleFixture {
protected:
    // The entry runs from 09:00 to 10:30 on 2008/04/10 with AtTime. Its body is two CP932 lines
    // joined by LineBreakMarker, so tests can check how line breaks are encoded.
    ScheduleEntry& Meeting(const std::string& subject = "会議") {
        ScheduleEntry& entry = Add(At(2008, 4, 10, 9, 0), AtTime, subject);
        entry.EndHour = 10;
        entry.EndMinute = 30;
        entry.Body = Sj("議題") + LineBreakMarker + Sj("資料");
        return entry;
    }
    // Each test starts from default notice settings and sets only the addresses or switches it
    // needs.
    NoticeSettings notice;
};

// With OwnSettingsOnly, the settings' To and Cc are not used. The entry's own addresses are empty,
// so the link has no To part and no cc field and starts at "?subject=".
TEST_F(MailtoLinkTest, OwnSettingsOnlyWithEmptyAddressesStartsWithSubject) {
    ScheduleEntry& entry = Meeting();
    entry.Options = OwnSettingsOnly;
    notice.ToAddress = "g@example.com";
    notice.CcAddress = "c@example.com";
    const MailtoMessage message = ComposeMailto(entry, notice);
    EXPECT_EQ(message.Link.rfind("mailto:?subject=", 0), 0u) << message.Link;
    EXPECT_TRUE(IsValidMailto(message.Link)) << message.Link;
    const ParsedLink link = Parse(message.Link);
    EXPECT_EQ(link.fields.at("subject"), "[予定] 04/10 09:00-10:30 会議");
    EXPECT_EQ(link.order, (std::vector<std::string>{"subject", "body"}));
}

// Only the settings give a Cc, so To stays empty and cc comes before subject. '@' is a qchar and
// stays unescaped.
TEST_F(MailtoLinkTest, SettingsCcOnlyTakesTheCcForm) {
    notice.CcAddress = "boss@example.com";
    const MailtoMessage message = ComposeMailto(Meeting(), notice);
    EXPECT_EQ(message.Link.rfind("mailto:?cc=boss@example.com&subject=", 0), 0u) << message.Link;
    EXPECT_EQ(Parse(message.Link).order, (std::vector<std::string>{"cc", "subject", "body"}));
}

TEST_F(MailtoLinkTest, TwoLineBodyEndsWithTheMarkerLines) {
    const ParsedLink link = Parse(ComposeMailto(Meeting(), notice).Link);
    EXPECT_EQ(link.fields.at("body"), "議題\r\n資料\r\n+\r\n/* Schedule Mail */\r\n");
}

// BodyAddSchedule puts the date and times on a first line. '/' and the space are escaped and ':'
// is not. BodyExpression keeps LineBreakMarker and CP932 instead of the link's encoding.
TEST_F(MailtoLinkTest, BodyWithScheduleLine) {
    notice.BodyAddSchedule = 1;
    const MailtoMessage message = ComposeMailto(Meeting(), notice);
    EXPECT_NE(message.Link.find("&body=2008%2F04%2F10%2009:00-10:30%0D%0A"), std::string::npos)
        << message.Link;
    EXPECT_EQ(Parse(message.Link).fields.at("body"),
              "2008/04/10 09:00-10:30\r\n議題\r\n資料\r\n+\r\n/* Schedule Mail */\r\n");
    EXPECT_EQ(message.BodyExpression, "2008/04/10 09:00-10:30" + std::string(LineBreakMarker) +
                                          Sj("議題") + LineBreakMarker + Sj("資料") +
                                          LineBreakMarker + "+" + LineBreakMarker +
                                          "/* Schedule Mail */" + LineBreakMarker);
}

// Every delimiter in the subject is escaped, so "&bcc=" stays part of the subject and no bcc field
// appears. In the body, each doubled quote reaches the link as one quote.
TEST_F(MailtoLinkTest, DelimitersInTextsCannotAddFields) {
    ScheduleEntry& entry = Meeting("a&bcc=evil@example.com?x=1#frag 100% + \"q\"");
    entry.Body = "p&q=r \"\"quoted\"\"";
    const MailtoMessage message = ComposeMailto(entry, notice);
    EXPECT_TRUE(IsValidMailto(message.Link)) << message.Link;
    EXPECT_NE(
        message.Link.find("a%26bcc%3Devil@example.com%3Fx%3D1%23frag%20100%25%20%2B%20%22q%22"),
        std::string::npos)
        << message.Link;
    const ParsedLink link = Parse(message.Link);
    EXPECT_EQ(link.fields.count("bcc"), 0u);
    EXPECT_EQ(link.fields.at("subject"),
              "[予定] 04/10 09:00-10:30 a&bcc=evil@example.com?x=1#frag 100% + \"q\"");
    EXPECT_EQ(link.fields.at("body"), "p&q=r \"quoted\"\r\n+\r\n/* Schedule Mail */\r\n");
}

struct AddressCase {
    const char* name;
    const char* entryTo;
    const char* entryCc;
    const char* entryBcc;
    const char* settingsTo;
    const char* settingsCc;
    const char* settingsBcc;
    const char* to;  // as the link holds them, decoded
    const char* cc;  // nullptr: no such field
    const char* bcc;
};

class MailtoAddressTest : public MailtoLinkTest,
                          public ::testing::WithParamInterface<AddressCase> {};

// The entry's list and the settings' list are joined per field. A cc or bcc field is present only
// when its joined list is not empty.
TEST_P(MailtoAddressTest, JoinsAndChoosesTheForm) {
    const AddressCase& c = GetParam();
    ScheduleEntry& entry = Meeting();
    entry.To = c.entryTo;
    entry.Cc = c.entryCc;
    entry.Bcc = c.entryBcc;
    notice.ToAddress = c.settingsTo;
    notice.CcAddress = c.settingsCc;
    notice.BccAddress = c.settingsBcc;
    const MailtoMessage message = ComposeMailto(entry, notice);
    EXPECT_TRUE(IsValidMailto(message.Link)) << message.Link;
    const ParsedLink link = Parse(message.Link);
    EXPECT_EQ(link.to, c.to);
    // Presence is asserted first, because at() would throw for a missing field.
    ASSERT_EQ(link.fields.count("cc") != 0, c.cc != nullptr);
    if (c.cc) {
        EXPECT_EQ(link.fields.at("cc"), c.cc);
    }
    ASSERT_EQ(link.fields.count("bcc") != 0, c.bcc != nullptr);
    if (c.bcc) {
        EXPECT_EQ(link.fields.at("bcc"), c.bcc);
    }
}

// In each joined list the entry's addresses come before the settings' addresses. ';', ',' and
// blanks in a list all become single commas, and no separator is left at the end.
const AddressCase kAddressCases[] = {
    {"EmptyTo", "", "", "", "", "", "", "", nullptr, nullptr},
    {"EntryOnlyNoTrailingSeparator", "e@x.jp", "", "", "", "", "", "e@x.jp", nullptr, nullptr},
    {"SettingsOnly", "", "", "", "g@x.jp", "", "", "g@x.jp", nullptr, nullptr},
    {"BothJoinedWithComma", "e@x.jp", "", "", "g@x.jp", "", "", "e@x.jp,g@x.jp", nullptr, nullptr},
    {"ListWithBlanks", "a@x.jp; b@x.jp ,c@x.jp", "", "", "", "", "", "a@x.jp,b@x.jp,c@x.jp",
     nullptr, nullptr},
    {"BccOnly", "", "", "hid@x.jp", "", "", "", "", nullptr, "hid@x.jp"},
    {"CcAndBcc", "t@x.jp", "c1@x.jp", "", "", "c2@x.jp", "b@x.jp", "t@x.jp", "c1@x.jp,c2@x.jp",
     "b@x.jp"},
};

INSTANTIATE_TEST_SUITE_P(Forms, MailtoAddressTest, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fields come as cc, bcc, subject, body whatever the entry sets.
TEST_F(MailtoLinkTest, CcAndBccComeInOrder) {
    ScheduleEntry& entry = Meeting();
    entry.Cc = "c@x.jp";
    entry.Bcc = "b@x.jp";
    EXPECT_EQ(Parse(ComposeMailto(entry, notice).Link).order,
              (std::vector<std::string>{"cc", "bcc", "subject", "body"}));
}

// The body is 5000 copies of a two-character text, with a line break after every seventh, which is
// far more than the link can hold. The link must end within 12 bytes below the 25599-byte cap.
// Converting the decoded body back to CP932 must replace nothing, so the cut never split a
// character, and it keeps the start of the body.
TEST_F(MailtoLinkTest, LongBodyIsCutWithinTheRoomOnWholeCharacters) {
    ScheduleEntry& entry = Meeting();
    entry.Body.clear();
    for (int i = 0; i < 5000; ++i)
        entry.Body += Sj("本文") + (i % 7 == 0 ? std::string(LineBreakMarker) : "");
    const MailtoMessage message = ComposeMailto(entry, notice);
    EXPECT_LE(message.Link.size(), 25599u);
    EXPECT_GT(message.Link.size(), 25599u - 12);
    EXPECT_TRUE(IsValidMailto(message.Link));
    std::size_t replaced = 0;
    const std::string body = Parse(message.Link).fields.at("body");
    text::Utf8ToCp932(body, &replaced);
    EXPECT_EQ(replaced, 0u);
    EXPECT_EQ(body.rfind("本文", 0), 0u);
}

// ---- the dialog's list ----------------------------------------------------------------------

TEST_F(MailtoLinkTest, ListInStartOrderAndPickChecksTheCount) {
    Add(At(2008, 4, 10, 9, 0), 0, "later");
    ScheduleEntry& early = Add(At(2008, 4, 9, 9, 0), 0, "early");
    early.EndHour = 10;
    early.EndMinute = 0;
    // Numbers follow start order: "early" sits at table position 1 but is listed as 0001.
    const SelectList list = BuildSelectList(table);
    ASSERT_EQ(list.Lines.size(), 2u);
    EXPECT_EQ(list.Lines[0], "0001 2008/04/09 09:00-10:00 early");
    EXPECT_EQ(list.Lines[1], "0002 2008/04/10 09:00-xx:xx later");
    // Picks take the 1-based listed number. 0 and numbers past the list give nullptr, and 1 maps
    // back to Entries[1].
    EXPECT_EQ(PickListed(table, list, 0), nullptr);
    EXPECT_EQ(PickListed(table, list, 1), &table.Entries[1]);
    EXPECT_EQ(PickListed(table, list, 2), &table.Entries[0]);
    EXPECT_EQ(PickListed(table, list, 3), nullptr);
    // The table now holds three entries against a list of two, so even a valid number gives
    // nullptr.
    Add(At(2008, 4, 11, 9, 0));
    EXPECT_EQ(PickListed(table, list, 1), nullptr);
}

// An empty table gives no lines, and every pick gives nullptr.
TEST_F(MailtoLinkTest, EmptyTableGivesAnEmptyList) {
    const SelectList list = BuildSelectList(table);
    EXPECT_TRUE(list.Lines.empty());
    EXPECT_EQ(PickListed(table, list, 1), nullptr);
}

}  // namespace
}  // namespace zentrova::testing
