/*
 * Feeds scripts to ReadMailScript and checks that each form outside the accepted set is refused
 * with EX_DATAERR and a message beginning with the script's path and the line and column of the
 * fault. One further test shows the looseness the reader does accept: any letter case, blank lines
 * and lone line feeds.
 */
#include <gtest/gtest.h>
#include <sysexits.h>

#include <ostream>

#include "tools/mailhost/MailJob.h"
#include "tools/mailhost/ScriptReader.h"

namespace zentrova::mailhost {
namespace {

// kSet and kMessage are accepted statements used as a valid prefix, so each case fails only at the
// place it is about.
const std::string kSet = "Set sMail = CreateObject(\"CDO.Message\")\r\n";
const std::string kMessage = "sMail.From = \"a@example.jp\"\r\nsMail.To = \"b@example.jp\"\r\n";
const std::string kField =
    "sMail.Configuration.Fields.Item _\r\n  (\"http://schemas.microsoft.com/cdo/configuration/";

// Line and column count from 1 and point at the offending token: in unknown_property column 7
// follows the six characters "sMail.", and in other_object column 26 is the quote opening the
// object name; no_send points just past the last line.
struct Rejection {
    const char* name;
    friend void PrintTo(const Rejection& c, std::ostream* os) { *os << c.name; }
    std::string script;
    int line;
    int column;
};

// Anything but the sender's own statement forms is refused, at the place where it goes wrong.
const Rejection kRejections[] = {
    {"no_object_first", kMessage + "sMail.Send\r\n", 1, 1},
    {"other_object", "Set sMail = CreateObject(\"WScript.Shell\")\r\nsMail.Send\r\n", 1, 26},
    {"unknown_property", kSet + "sMail.ReplyTo = \"x@example.jp\"\r\nsMail.Send\r\n", 2, 7},
    {"method_call", kSet + "sMail.Run \"calc\"\r\nsMail.Send\r\n", 2, 7},
    {"unterminated_string", kSet + "sMail.Subject = \"abc\r\nsMail.Send\r\n", 2, 17},
    {"tab_inside_string", kSet + "sMail.Subject = \"a\tb\"\r\nsMail.Send\r\n", 2, 19},
    {"expression_for_plain_text", kSet + "sMail.To = \"a\" & \"b\"\r\nsMail.Send\r\n", 2, 16},
    {"line_break_in_subject", kSet + "sMail.Subject = \"a\" & vbCrLf\r\nsMail.Send\r\n", 2, 17},
    {"tab_in_address", kSet + "sMail.Bcc = \"a\" & vbTab\r\nsMail.Send\r\n", 2, 17},
    {"tls_field_given_number", kSet + kField + "smtptlsfingerprint\") = 1\r\n", 3, 75},
    {"comment", kSet + "' note\r\nsMail.Send\r\n", 2, 1},
    {"two_statements_on_a_line", kSet + "sMail.To = \"b@example.jp\" : sMail.Send\r\n", 2, 27},
    {"statement_after_send", kSet + kMessage + "sMail.Send\r\nsMail.Send\r\n", 5, 1},
    {"no_send", kSet + kMessage, 4, 1},
    {"field_outside_namespace",
     kSet + "sMail.Configuration.Fields.Item _\r\n  (\"urn:schemas:sendusing\") = 2\r\n", 3, 4},
    {"unknown_field", kSet + kField + "smtpusessl\") = 1\r\n", 3, 4},
    {"number_field_given_text", kSet + kField + "smtpserverport\") = \"25\"\r\n", 3, 71},
    {"text_field_given_number", kSet + kField + "smtpserver\") = 25\r\n", 3, 67},
    {"send_before_update", kSet + kMessage + kField + "sendusing\") = 2\r\nsMail.Send\r\n", 6, 7},
    {"continuation_at_end", kSet + "sMail.Subject = _", 2, 17},
    {"body_piece_missing", kSet + "sMail.TextBody = \"a\" & \r\nsMail.Send\r\n", 2, 24},
    {"bare_carriage_return", kSet + "sMail.Subject = \"a\"\rsMail.Send\r\n", 2, 20},
};

class ScriptRejection : public ::testing::TestWithParam<Rejection> {};

TEST_P(ScriptRejection, IsASyntaxErrorWithItsPlace) {
    const auto& c = GetParam();
    // Starts zeroed so the expectations see only what ReadMailScript filled in.
    Failure failure{0, {}};
    EXPECT_FALSE(ReadMailScript(c.script, "w/s.vbs", &failure));
    EXPECT_EQ(failure.exitCode, EX_DATAERR);
    const std::string where =
        "w/s.vbs(" + std::to_string(c.line) + ", " + std::to_string(c.column) + ") syntax error: ";
    // Only the prefix is compared; the wording after "syntax error: " may change.
    EXPECT_EQ(failure.message.substr(0, where.size()), where) << failure.message;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptRejection, ::testing::ValuesIn(kRejections),
                         [](const auto& info) { return std::string(info.param.name); });

// No failure is passed, as a script that reads needs no report; VBCRLF between the pieces becomes
// "\r\n" in the body.
TEST(ScriptReader, AcceptsAnyLetterCaseBlankLinesAndLoneLineFeeds) {
    auto job = ReadMailScript(
        "\nset SMAIL = createobject(\"cdo.message\")\n\nSMAIL.subject = \"x\"\n"
        "sMail.TEXTBODY = \"a\" & VBCRLF & \"b\"\nsMail.SEND\n\n",
        "s.vbs", nullptr);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->subject, "x");
    EXPECT_EQ(job->body, "a\r\nb");
}

}  // namespace
}  // namespace zentrova::mailhost
