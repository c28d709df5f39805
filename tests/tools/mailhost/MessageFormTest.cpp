#include <gtest/gtest.h>
#include <time.h>

#include <ctime>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "support/EnvAndFiles.h"
#include "tools/mailhost/Base64.h"
#include "tools/mailhost/Message.h"

// The whole message as it goes out, byte for byte: the header fields in their order and form,
// the body's base64 lines. The expected texts are what the mail host wrote before it composed
// messages itself; only Date and Message-Id change from one message to the next, so those two
// are checked for their form and then stand as {date} and {id}.
namespace zentrova::mailhost {
namespace {

std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::string WithLineEnds(const std::string& lf, LineEnds ends) {
    if (ends == LineEnds::Lf) return lf;
    std::string out;
    for (char c : lf) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The message with the values of Date and Message-Id replaced by {date} and {id}; *faults names
// a value that has not its form: the date of a moment between `from` and `to` in the local
// zone, an identifier "<letters.digits@domain>".
std::string Masked(const std::string& raw, std::time_t from, std::time_t to, std::string* faults) {
    std::string out = raw;
    const std::regex date("^Date: ([^\r\n]*)");
    std::smatch m;
    if (std::regex_search(out, m, date)) {
        bool now = false;
        for (std::time_t t = from; t <= to; ++t) {
            std::tm local{};
            localtime_r(&t, &local);
            now = now || m[1] == DateValue(local);
        }
        if (!now) *faults += "Date of another moment: " + m[1].str() + "\n";
        out.replace(static_cast<std::size_t>(m.position(1)), static_cast<std::size_t>(m.length(1)),
                    "{date}");
    }
    const std::regex id("\nMessage-Id: <([^@<>\r\n]*)@");
    if (std::regex_search(out, m, id)) {
        if (!std::regex_match(m[1].str(), std::regex("[0-9A-Z]+\\.[0-9A-Z]+")))
            *faults += "Message-Id of another form: " + m[1].str() + "\n";
        out.replace(static_cast<std::size_t>(m.position(1)), static_cast<std::size_t>(m.length(1)),
                    "{id}");
    }
    return out;
}

struct FormCase {
    const char* name;
    friend void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }
    OutgoingMail mail;
    std::string expected;  // LF line ends
};

const std::string kEnd =
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "Content-Transfer-Encoding: base64\n"
    "\n";

const FormCase kForms[] = {
    {"japanese_name_subject_and_body",
     {{"山田 太郎", "taro@example.jp"},
      {{"", "hanako@example.jp"}},
      {},
      "スケジュール通知 会議 (10:00)",
      "04/01(火) 10:00-11:00 会議\r\n第一会議室\r\n"},
     "Date: {date}\n"
     "From: =?UTF-8?B?5bGx55SwIOWkqumDjg==?= <taro@example.jp>\n"
     "Subject: =?UTF-8?B?44K544Kx44K444Ol44O844Or6YCa55+lIOS8muitsCAoMTA6MDAp?=\n"
     "To: hanako@example.jp\n"
     "Message-Id: <{id}@example.jp>\n" +
         kEnd + "MDQvMDEo54GrKSAxMDowMC0xMTowMCDkvJrorbANCuesrOS4gOS8muitsOWupA0K\n"},
    {"several_to_and_cc_and_a_folded_subject",
     {{"", "taro@example.jp"},
      {{"", "a@example.jp"},
       {"花子", "hanako@example.jp"},
       {"Saburo, the third", "saburo@example.jp"}},
      {{"", "c@example.jp"}, {"Jiro Suzuki", "jiro@example.jp"}},
      Repeat("Weekly planning ", 8) + "end",
      "Agenda\r\n"},
     "Date: {date}\n"
     "From: taro@example.jp\n"
     "Subject: Weekly planning Weekly planning Weekly planning Weekly planning\n"
     " Weekly planning Weekly planning Weekly planning Weekly planning end\n"
     "To: a@example.jp, =?UTF-8?B?6Iqx5a2Q?= <hanako@example.jp>,\n"
     " \"Saburo, the third\" <saburo@example.jp>\n"
     "Cc: c@example.jp, Jiro Suzuki <jiro@example.jp>\n"
     "Message-Id: <{id}@example.jp>\n" +
         kEnd + "QWdlbmRhDQo=\n"},
    {"empty_subject_and_body",
     {{"Taro", "taro@example.jp"}, {{"", "hanako@example.jp"}}, {}, "", ""},
     "Date: {date}\n"
     "From: Taro <taro@example.jp>\n"
     "Subject: \n"
     "To: hanako@example.jp\n"
     "Message-Id: <{id}@example.jp>\n" +
         kEnd},
    // A body of several base64 lines, and a sender without a domain for the identifier.
    {"long_subject_and_body",
     {{"", "taro"},
      {{"", "hanako@example.jp"}},
      {},
      Repeat("会", 40),
      Repeat("長い本文の行です。", 8) + "\r\n" + Repeat("line\r\n", 10)},
     "Date: {date}\n"
     "From: taro\n"
     "Subject: =?UTF-8?B?5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya?=\n"
     " =?UTF-8?B?5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya?=\n"
     " =?UTF-8?B?5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya5Lya?=\n"
     "To: hanako@example.jp\n"
     "Message-Id: <{id}@localhost>\n" +
         kEnd +
         "6ZW344GE5pys5paH44Gu6KGM44Gn44GZ44CC6ZW344GE5pys5paH44Gu6KGM44Gn44GZ44CC6ZW3\n"
         "44GE5pys5paH44Gu6KGM44Gn44GZ44CC6ZW344GE5pys5paH44Gu6KGM44Gn44GZ44CC6ZW344GE\n"
         "5pys5paH44Gu6KGM44Gn44GZ44CC6ZW344GE5pys5paH44Gu6KGM44Gn44GZ44CC6ZW344GE5pys\n"
         "5paH44Gu6KGM44Gn44GZ44CC6ZW344GE5pys5paH44Gu6KGM44Gn44GZ44CCDQpsaW5lDQpsaW5l\n"
         "DQpsaW5lDQpsaW5lDQpsaW5lDQpsaW5lDQpsaW5lDQpsaW5lDQpsaW5lDQpsaW5lDQo=\n"},
    {"cc_without_to",
     {{"", "taro@example.jp"}, {}, {{"", "c@example.jp"}}, "x", "abc"},
     "Date: {date}\n"
     "From: taro@example.jp\n"
     "Subject: x\n"
     "Cc: c@example.jp\n"
     "Message-Id: <{id}@example.jp>\n" +
         kEnd + "YWJj\n"},
};

class MessageForm : public ::testing::TestWithParam<FormCase> {};

// The local zone decides the Date's offset; POSIX zone texts need no zone files.
TEST_P(MessageForm, IsTheMessageReadersAlreadyKnow) {
    const FormCase& c = GetParam();
    for (const char* zone : {"UTC0", "JST-9", "NST3:30"}) {
        testing::ScopedEnv tz("TZ", std::string(zone));
        tzset();
        for (LineEnds ends : {LineEnds::Crlf, LineEnds::Lf}) {
            const std::time_t from = std::time(nullptr);
            const std::string raw = ComposeMessage(c.mail, ends);
            const std::time_t to = std::time(nullptr);
            std::string faults;
            EXPECT_EQ(Masked(raw, from, to, &faults), WithLineEnds(c.expected, ends)) << zone;
            EXPECT_EQ(faults, "") << zone;
        }
    }
    tzset();
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageForm, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageForm, EveryMessageHasItsOwnIdentifier) {
    OutgoingMail mail = kForms[0].mail;
    const std::regex id("\nMessage-Id: (<[^\r\n]*>)");
    std::vector<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string raw = ComposeMessage(mail, LineEnds::Crlf);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(raw, m, id)) << raw;
        for (const std::string& earlier : seen) EXPECT_NE(m[1].str(), earlier);
        seen.push_back(m[1].str());
    }
}

// The day and the month in English whatever the locale, two-digit fields, the offset as sign,
// hours and minutes, also for a zone west of Greenwich or off the full hour.
TEST(MessageForm, DateValueHasTheMailForm) {
    const struct {
        int weekday, day, month, year, hour, minute, second;
        long offsetSeconds;
        const char* expected;
    } cases[] = {
        {5, 6, 2, 2026, 7, 5, 9, 9 * 3600, "Fri, 06 Mar 2026 07:05:09 +0900"},
        {5, 6, 2, 2026, 7, 5, 9, -(3 * 3600 + 30 * 60), "Fri, 06 Mar 2026 07:05:09 -0330"},
        {5, 6, 2, 2026, 7, 5, 9, 0, "Fri, 06 Mar 2026 07:05:09 +0000"},
        {5, 6, 2, 2026, 7, 5, 9, -10 * 3600, "Fri, 06 Mar 2026 07:05:09 -1000"},
        {0, 31, 11, 2028, 23, 59, 60, 5 * 3600 + 45 * 60, "Sun, 31 Dec 2028 23:59:60 +0545"},
        {1, 1, 0, 2029, 0, 0, 0, 14 * 3600, "Mon, 01 Jan 2029 00:00:00 +1400"},
    };
    for (const auto& c : cases) {
        std::tm t{};
        t.tm_wday = c.weekday;
        t.tm_mday = c.day;
        t.tm_mon = c.month;
        t.tm_year = c.year - 1900;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        t.tm_gmtoff = c.offsetSeconds;
        EXPECT_EQ(DateValue(t), c.expected);
    }
}

// RFC 4648's own examples, and the body's lines of 76 characters: 57 bytes fill one exactly.
TEST(MessageBase64, EncodesAsTheStandardSays) {
    const struct {
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\x80", 3), "AP+A"},
    };
    for (const auto& c : cases) EXPECT_EQ(Base64(c.bytes), c.expected) << c.bytes;

    const struct {
        std::size_t bytes;
        std::vector<std::size_t> lines;
    } bodies[] = {{0, {}},       {1, {4}},        {57, {76}},
                  {58, {76, 4}}, {114, {76, 76}}, {115, {76, 76, 4}}};
    for (const auto& b : bodies) {
        const std::string text = Base64Lines(std::string(b.bytes, 'a'), "\r\n");
        std::vector<std::size_t> lines;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << b.bytes;
            lines.push_back(end - at);
            at = end + 2;
        }
        EXPECT_EQ(lines, b.lines) << b.bytes;
    }
}

}  // namespace
}  // namespace zentrova::mailhost
