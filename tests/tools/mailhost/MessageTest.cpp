/*
 * Composes messages through ComposeMessage with varied subjects and addresses and checks each
 * result three ways: HeaderLimitFaults must report nothing, no base64 encoded word may split a
 * UTF-8 character, and GMime's parser must read back exactly the subject, names and addresses that
 * went in. Where a case lists exact header lines, FieldLines must return them as well. Each case
 * starts from the Mail fixture and changes only the fields it is about. GMime is initialised once
 * for the whole run by a global test environment registered during static initialisation.
 */
#include <glib.h>
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "HeaderLines.h"
#include "ParsedMessage.h"
#include "tools/mailhost/Message.h"

namespace zentrova::mailhost {
namespace {

using testing::EncodedWords;
using testing::FieldLines;
using testing::HeaderLimitFaults;
using testing::HeaderLines;
using testing::ParsedMessage;

std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Each base64 word on its own decodes to whole UTF-8 characters: no character is split between
// two words.
std::string SplitCharacters(const std::string& raw) {
    std::string faults;
    for (const std::string& line : HeaderLines(raw)) {
        for (const std::string& word : EncodedWords(line)) {
            // The first '?' from index 2 on ends the charset, skipping the opening "=?"; for
            // "=?UTF-8?B?44GC?=" q1 is 7, the encoding letter sits at 8 and the text starts at 10.
            const std::size_t q1 = word.find('?', 2);
            // Only B words are checked; Q words and words too short to hold an encoding letter and
            // text are passed over.
            if (word.size() < q1 + 4 || (word[q1 + 1] != 'B' && word[q1 + 1] != 'b')) continue;
            // Drops the "?B?" before the text and the closing "?=" after it: in the example above,
            // 16 less 7 less 5 gives the 4 characters from index 10.
            const std::string text = word.substr(q1 + 3, word.size() - q1 - 5);
            gsize n = 0;
            guchar* bytes = g_base64_decode(text.c_str(), &n);
            // The decoded bytes are checked over exactly n bytes, not up to a terminator; each
            // failing word is listed on its own line.
            if (!g_utf8_validate(reinterpret_cast<const char*>(bytes), static_cast<gssize>(n),
                                 nullptr))
                faults += word + "\n";
            g_free(bytes);
        }
    }
    // Empty means every B word decoded to whole characters; comparing with "" makes a failure
    // print the offending words.
    return faults;
}

// GMime's parser reads the messages back: once for the whole run.
class MimeEnvironment : public ::testing::Environment {
public:
    // gtest calls SetUp before the first test and TearDown after the last, so every ParsedMessage
    // finds GMime initialised.
    void SetUp() override { g_mime_init(); }
    void TearDown() override { g_mime_shutdown(); }
};
// Kept only so the registration runs during static initialisation; gtest owns the environment from
// here.
const auto* const kMime = ::testing::AddGlobalTestEnvironment(new MimeEnvironment);

class MessageHeaders : public ::testing::Test {
protected:
    // The baseline message: each case copies it and overwrites just the fields it tests, so
    // everything else stays plain.
    static OutgoingMail Mail() {
        OutgoingMail mail;
        mail.from = {"", "taro@example.jp"};
        mail.to = {{"", "hanako@example.jp"}};
        mail.subject = "Meeting";
        mail.body = "Agenda\r\n";
        return mail;
    }
};

struct SubjectCase {
    const char* name;
    // Lets gtest print a failing case by its name instead of its bytes.
    friend void PrintTo(const SubjectCase& c, std::ostream* os) { *os << c.name; }
    std::string subject;
    std::vector<std::string> lines;  // the exact Subject lines, where the case is about them
};

// In long_ascii_folds_at_blanks the first line is 9 + 4 × 16 − 1 = 72 characters, and the fold
// keeps its blank at the start of the second line, so unfolding restores the subject exactly.
const SubjectCase kSubjects[] = {
    {"short_ascii_stays_readable", "Meeting", {"Subject: Meeting"}},
    {"empty", "", {"Subject: "}},
    {"tab_between_words", "Plan\tRoom 3", {"Subject: Plan\tRoom 3"}},
    // The subject users found as one word of 169 characters.
    {"long_japanese",
     "スケジュール通知 12/16 09:00-10:00 "
     "とても長い件名の会議についてのお知らせです。関係者は必ず出席してください。",
     {}},
    // As long as a notification subject gets: 255 bytes of CP932, 127 double-byte characters.
    {"longest_japanese", Repeat("会", 127), {}},
    // Four-byte characters: a word boundary may fall only between them.
    {"four_byte_characters", Repeat("𠮷", 40), {}},
    {"two_byte_characters_after_ascii", "x" + Repeat("é", 60), {}},
    {"long_ascii_folds_at_blanks",
     Repeat("Weekly planning ", 8) + "end",
     {"Subject: Weekly planning Weekly planning Weekly planning Weekly planning",
      " Weekly planning Weekly planning Weekly planning Weekly planning end"}},
    {"ascii_word_longer_than_a_line", Repeat("abcdefghij", 9), {}},
    {"blanks_at_both_ends", "  lead\tand trail  ", {}},
    {"text_that_reads_as_an_encoded_word", "=?UTF-8?B?44GC?=", {}},
};

class SubjectHeader : public MessageHeaders, public ::testing::WithParamInterface<SubjectCase> {};

// Both line-end styles must pass, and the subject must come back byte for byte: "=?UTF-8?B?44GC?="
// sent as text must return as those 16 characters, and the blanks around "lead\tand trail" must
// survive.
TEST_P(SubjectHeader, KeepsTheLimitsAndDecodesToTheSubject) {
    const SubjectCase& c = GetParam();
    OutgoingMail mail = Mail();
    mail.subject = c.subject;
    for (LineEnds ends : {LineEnds::Crlf, LineEnds::Lf}) {
        const std::string raw = ComposeMessage(mail, ends);
        EXPECT_EQ(HeaderLimitFaults(raw), "");
        EXPECT_EQ(SplitCharacters(raw), "");
        if (!c.lines.empty()) {
            EXPECT_EQ(FieldLines(raw, "Subject"), c.lines);
        }
        ParsedMessage parsed(raw);
        // ASSERT, not EXPECT: Subject() would otherwise read a null message.
        ASSERT_TRUE(parsed.Ok());
        EXPECT_EQ(parsed.Subject(), c.subject);
    }
}

// The case names become the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SubjectHeader, ::testing::ValuesIn(kSubjects),
                         [](const auto& info) { return std::string(info.param.name); });

struct AddressCase {
    const char* name;
    friend void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }
    Mailbox from;
    std::vector<Mailbox> to;
    std::vector<std::string> fromLines;  // the exact From lines, where the case is about them
};

// The quoted-name case expects the name in quotes with each inner quote escaped by a backslash,
// since the comma, quotes and parentheses would otherwise split or comment the name.
const AddressCase kAddresses[] = {
    {"plain_address", {"", "taro@example.jp"}, {{"", "a@example.jp"}}, {"From: taro@example.jp"}},
    {"ascii_name",
     {"Taro Yamada", "taro@example.jp"},
     {{"", "a@example.jp"}},
     {"From: Taro Yamada <taro@example.jp>"}},
    {"name_with_specials_is_quoted",
     {"Yamada, Taro \"T\" (desk)", "taro@example.jp"},
     {{"", "a@example.jp"}},
     {"From: \"Yamada, Taro \\\"T\\\" (desk)\" <taro@example.jp>"}},
    {"japanese_name", {"山田 太郎", "taro@example.jp"}, {{"", "a@example.jp"}}, {}},
    {"long_japanese_name",
     {"スケジュール通知システム管理者 山田太郎（総務部 施設管理課 会議室予約担当）"
      "株式会社ゼントロバ東京本社",
      "taro@example.jp"},
     {{"", "a@example.jp"}},
     {}},
    {"long_ascii_name",
     {"Very Long Plain Ascii Display Name That Goes On And On Beyond Any Reasonable Length",
      "taro@example.jp"},
     {{"", "a@example.jp"}},
     {}},
    {"many_named_recipients",
     {"", "taro@example.jp"},
     {{"花子", "hanako@example.jp"},
      {"", "jiro@example.jp"},
      {"Saburo, the third", "saburo@example.jp"},
      {Repeat("長い名前", 12), "long@example.jp"},
      {"", "shiro@example.jp"}},
     {}},
};

class AddressHeaders : public MessageHeaders, public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressHeaders, KeepTheLimitsAndDecodeToTheNamesAndAddresses) {
    const AddressCase& c = GetParam();
    OutgoingMail mail = Mail();
    mail.from = c.from;
    mail.to = c.to;
    // To and Cc carry the same list, so both fields face the same limits and the same round trip;
    // only CRLF messages are composed here.
    mail.cc = c.to;
    const std::string raw = ComposeMessage(mail, LineEnds::Crlf);
    EXPECT_EQ(HeaderLimitFaults(raw), "");
    EXPECT_EQ(SplitCharacters(raw), "");
    if (!c.fromLines.empty()) {
        EXPECT_EQ(FieldLines(raw, "From"), c.fromLines);
    }
    ParsedMessage parsed(raw);
    ASSERT_TRUE(parsed.Ok());
    // Compares in order, name and address both; an unnamed mailbox reads back with name "", so the
    // case must give "" too.
    auto same = [](const std::vector<Mailbox>& got, const std::vector<Mailbox>& want) {
        if (got.size() != want.size()) return false;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if (got[i].name != want[i].name || got[i].address != want[i].address) return false;
        }
        return true;
    };
    EXPECT_TRUE(same(parsed.Mailboxes(GMIME_ADDRESS_TYPE_FROM), {c.from}));
    EXPECT_TRUE(same(parsed.Mailboxes(GMIME_ADDRESS_TYPE_TO), c.to));
    EXPECT_TRUE(same(parsed.Mailboxes(GMIME_ADDRESS_TYPE_CC), c.to));
}

INSTANTIATE_TEST_SUITE_P(Cases, AddressHeaders, ::testing::ValuesIn(kAddresses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::mailhost
