/*
 * Checks the text of the mail script composed from a MailSender and that the mail host's script
 * reader reads it back as the same message. Each ScriptCase row fills a sender through Base or
 * Server and gives the whole script expected. Every row drives two parameterized tests: one
 * compares the text line for line and requires CheckMailFields to accept the sender, the other
 * passes the script through ReadMailScript and compares the job field by field. The remaining
 * tests cover how body expressions and tabs are evaluated on reading, which fields refuse control
 * characters and how the refusal is worded, how the CA file path is encoded, and which body
 * expressions the checker accepts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "mail/MailScript.h"
#include "mail/MailSender.h"
#include "os/Paths.h"
#include "script/ScriptSyntax.h"
#include "script/ScriptText.h"
#include "text/Literal.h"
#include "tools/mailhost/MailJob.h"
#include "tools/mailhost/ScriptReader.h"

namespace zentrova {
namespace {

// Prefix shared by every configuration field name; Field places it inside the quoted item name.
const std::string kNs = "http://schemas.microsoft.com/cdo/configuration/";

// Builds one configuration assignment as the composer writes it: the item call split by " _" and
// CR LF, then the quoted full field name and the value. The value is script text, so string values
// are passed already quoted; Field("smtpserverport", "587") ends with "smtpserverport\") =
// 587\r\n".
std::string Field(const std::string& name, const std::string& value) {
    return "sMail.Configuration.Fields.Item _\r\n  (\"" + kNs + name + "\") = " + value + "\r\n";
}

// One composed-script case: name is both the test name suffix and what PrintTo shows, fill
// prepares a fresh sender, and expected is the complete script text.
struct ScriptCase {
    const char* name;
    // Without PrintTo, gtest would print the struct's raw bytes in failure messages.
    friend void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }
    std::function<void(MailSender&)> fill;
    std::string expected;
};

// Smallest sender: no server, no sender name, no Cc or Bcc. Every other case starts from it.
void Base(MailSender& m) {
    m.Account.UseSmtpServer = 0;  // the local sendmail: no configuration block
    m.Account.FromAddress = "taro@example.jp";
    m.MailTo = "hanako@example.jp";
    m.MailSubject = "Meeting";
    // The body is a script expression rather than plain text, so it carries its own quotes and is
    // written unchanged, followed by & vbCrLf & "".
    m.MailBody = "\"Agenda\"";
}

const std::string kHead = "Set sMail = CreateObject(\"CDO.Message\")\r\n";
// Expected lines for Base in their fixed order: From, To, Subject, TextBody; Cc and Bcc, when
// written, go between To and Subject.
const std::string kBaseLines = kHead +
                               "sMail.From = \"taro@example.jp\"\r\n"
                               "sMail.To = \"hanako@example.jp\"\r\n"
                               "sMail.Subject = \"Meeting\"\r\n"
                               "sMail.TextBody = \"Agenda\" & vbCrLf & \"\"\r\n";
// Server block order: sendusing 2, server name, port; the port is a number, so it is not quoted.
const std::string kServerFields = Field("sendusing", "2") +
                                  Field("smtpserver", "\"smtp.example.jp\"") +
                                  Field("smtpserverport", "587");
// The password pa"ss comes out as "pa""ss": a quote inside a script string is doubled.
const std::string kAuthFields = Field("smtpauthenticate", "1") + Field("sendusername", "\"taro\"") +
                                Field("sendpassword", "\"pa\"\"ss\"");
// With a server block, Update comes before Send; without one, only Send follows the body.
const std::string kUpdateSend = "sMail.Configuration.Fields.Update\r\nsMail.Send\r\n";

// A body expression with tabs inside its string and one between its pieces.
const std::string kTabBody = "\"a\tb\"\"c\"\"\t\"\t";

// Base plus an SMTP server and login. Attestation passes through unchanged; the cases show that
// only 1 writes the login fields.
void Server(MailSender& m, int attestation) {
    Base(m);
    m.Account.UseSmtpServer = 1;
    m.Account.SmtpServer = "smtp.example.jp";
    m.Account.SmtpServerPort = 587;
    m.Account.Attestation = attestation;
    m.Account.SmtpUser = "taro";
    m.Account.SmtpPass = "pa\"ss";
}

// Each case changes one thing from Base or Server and spells out the full script it expects.
const ScriptCase kScriptCases[] = {
    {"address_only_no_cc_bcc_no_server", Base, kBaseLines + "sMail.Send\r\n"},
    {"name_then_address_without_blank",
     [](MailSender& m) {
         Base(m);
         // The name is joined to the address as Name<address>, with no blank between them.
         m.Account.Name = "Taro";
     },
     kHead + "sMail.From = \"Taro<taro@example.jp>\"\r\nsMail.To = \"hanako@example.jp\"\r\n"
             "sMail.Subject = \"Meeting\"\r\nsMail.TextBody = \"Agenda\" & vbCrLf & "
             "\"\"\r\nsMail.Send\r\n"},
    {"empty_to_still_written",
     [](MailSender& m) {
         Base(m);
         // An empty To is still written, as an empty string.
         m.MailTo.clear();
     },
     kHead +
         "sMail.From = \"taro@example.jp\"\r\nsMail.To = \"\"\r\nsMail.Subject = \"Meeting\"\r\n"
         "sMail.TextBody = \"Agenda\" & vbCrLf & \"\"\r\nsMail.Send\r\n"},
    {"cc_and_bcc_when_present_and_not_empty",
     [](MailSender& m) {
         Base(m);
         m.MailCc = "c@example.jp";
         // A Bcc that holds an empty string is left out just like an absent one; only the Cc line
         // appears.
         m.MailBcc = "";
     },
     kHead + "sMail.From = \"taro@example.jp\"\r\nsMail.To = \"hanako@example.jp\"\r\n"
             "sMail.Cc = \"c@example.jp\"\r\nsMail.Subject = \"Meeting\"\r\n"
             "sMail.TextBody = \"Agenda\" & vbCrLf & \"\"\r\nsMail.Send\r\n"},
    {"bcc_without_cc",
     [](MailSender& m) {
         Base(m);
         m.MailBcc = "b@example.jp";
     },
     kHead + "sMail.From = \"taro@example.jp\"\r\nsMail.To = \"hanako@example.jp\"\r\n"
             "sMail.Bcc = \"b@example.jp\"\r\nsMail.Subject = \"Meeting\"\r\n"
             "sMail.TextBody = \"Agenda\" & vbCrLf & \"\"\r\nsMail.Send\r\n"},
    {"quotes_doubled_in_plain_texts",
     [](MailSender& m) {
         Base(m);
         // Quotes in the sender name and subject are doubled. The body is left alone because it is
         // already an expression.
         m.Account.Name = "\"T\"";
         m.MailSubject = "say \"hi\"";
     },
     kHead + "sMail.From = \"\"\"T\"\"<taro@example.jp>\"\r\nsMail.To = \"hanako@example.jp\"\r\n"
             "sMail.Subject = \"say \"\"hi\"\"\"\r\nsMail.TextBody = \"Agenda\" & vbCrLf & "
             "\"\"\r\nsMail.Send\r\n"},
    {"body_expression_written_unchanged",
     [](MailSender& m) {
         Base(m);
         // The body's own VbCrLf keeps its spelling; only the trailing & vbCrLf & "" is added.
         m.MailBody = "\"A\" & VbCrLf & \"B\"";
     },
     kBaseLines.substr(0, kBaseLines.rfind("sMail.TextBody")) +
         "sMail.TextBody = \"A\" & VbCrLf & \"B\" & vbCrLf & \"\"\r\nsMail.Send\r\n"},
    // The fixed text's CP932 bytes, spelled out: this case is about the exact bytes.
    {"empty_body_gets_fixed_text",
     [](MailSender& m) {
         Base(m);
         // An empty body is replaced by a fixed text, compared here byte for byte.
         m.MailBody.clear();
     },
     kBaseLines.substr(0, kBaseLines.rfind("sMail.TextBody")) +
         "sMail.TextBody = "
         "\"\x83\x81\x81\x5b\x83\x8b\x96\x7b\x95\xb6\x82\xaa\x97\x4c\x82\xe8\x82\xdc\x82"
         "\xb9\x82\xf1\x81\x42\" & vbCrLf & \"\"\r\nsMail.Send\r\n"},
    {"server_without_authentication", [](MailSender& m) { Server(m, 0); },
     kBaseLines + kServerFields + kUpdateSend},
    {"server_with_authentication", [](MailSender& m) { Server(m, 1); },
     kBaseLines + kServerFields + kAuthFields + kUpdateSend},
    {"attestation_2_is_no_authentication", [](MailSender& m) { Server(m, 2); },
     kBaseLines + kServerFields + kUpdateSend},
    {"no_server_ignores_attestation",
     [](MailSender& m) {
         Server(m, 1);
         // Turning the server off after Server drops the whole configuration block, login fields
         // included.
         m.Account.UseSmtpServer = 0;
     },
     kBaseLines + "sMail.Send\r\n"},
    // A string of the script holds no control character; a tab travels as vbTab.
    {"tabs_in_subject_and_body_as_vbtab",
     [](MailSender& m) {
         Base(m);
         m.MailSubject = "\tMeeting\tRoom";
         // Each tab inside a string becomes a vbTab piece: "a\tb""c""\t" turns into "a" & vbTab &
         // "b""c""" & vbTab & "". The final tab lies between pieces, outside any string, so it
         // stays as it is.
         m.MailBody = kTabBody;
     },
     kHead + "sMail.From = \"taro@example.jp\"\r\nsMail.To = \"hanako@example.jp\"\r\n"
             "sMail.Subject = \"\" & vbTab & \"Meeting\" & vbTab & \"Room\"\r\n"
             "sMail.TextBody = \"a\" & vbTab & \"b\"\"c\"\"\" & vbTab & \"\"\t & vbCrLf & \"\"\r\n"
             "sMail.Send\r\n"},
    // A subject is one header line: each line break, as the script's marker or as CR LF, CR or
    // LF, is mailed as one blank, never as the marker's text.
    {"line_breaks_in_subject_as_blanks",
     [](MailSender& m) {
         Base(m);
         // Here CR LF counts as one break but LF followed by CR counts as two, so E is followed by
         // four blanks: LF, CR, marker, marker. The quotes around F are then doubled.
         m.MailSubject = std::string("A") + script::LineBreakMarker + "B\r\nC\rD\nE\n\r" +
                         script::LineBreakMarker + script::LineBreakMarker + "\"F\"";
     },
     kHead + "sMail.From = \"taro@example.jp\"\r\nsMail.To = \"hanako@example.jp\"\r\n"
             "sMail.Subject = \"A B C D E    \"\"F\"\"\"\r\n"
             "sMail.TextBody = \"Agenda\" & vbCrLf & \"\"\r\nsMail.Send\r\n"},
    {"tls_fields_after_the_login",
     [](MailSender& m) {
         Server(m, 1);
         // The TLS fields follow the login fields, fingerprint first, then the CA file.
         m.Account.TlsFingerprint = "AB:CD";
         m.Account.TlsCaFile = "/etc/ca.pem";
     },
     kBaseLines + kServerFields + kAuthFields + Field("smtptlsfingerprint", "\"AB:CD\"") +
         Field("smtptlscafile", "\"/etc/ca.pem\"") + kUpdateSend},
    {"tls_fields_only_with_a_server",
     [](MailSender& m) {
         Base(m);
         // Without a server no configuration block is written, so the TLS values are not written
         // either.
         m.Account.TlsFingerprint = "AB:CD";
         m.Account.TlsCaFile = "/etc/ca.pem";
     },
     kBaseLines + "sMail.Send\r\n"},
};

class ScriptText : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptText, IsWrittenLineForLine) {
    MailSender m;
    GetParam().fill(m);
    // Along with the text check, every row must be a sender the checker accepts.
    EXPECT_EQ(mail::ComposeMailScript(m), GetParam().expected);
    EXPECT_EQ(mail::CheckMailFields(m).field, mail::MailField::None);
}

// Whatever the sender writes, the mail host reads back as the same message.
TEST_P(ScriptText, IsReadBackByTheMailHost) {
    MailSender m;
    GetParam().fill(m);
    // Starts empty and receives the reader's message, which the assertion prints when reading
    // fails.
    mailhost::Failure failure{0, {}};
    auto job = mailhost::ReadMailScript(mail::ComposeMailScript(m), "s.vbs", &failure);
    ASSERT_TRUE(job) << failure.message;
    // The reader keeps the From text whole, so it is compared against the Name<address> form the
    // composer wrote.
    EXPECT_EQ(job->from, m.Account.Name.empty()
                             ? m.Account.FromAddress
                             : m.Account.Name + "<" + m.Account.FromAddress + ">");
    EXPECT_EQ(job->to, m.MailTo);
    // An absent Cc or Bcc reads back as an empty string.
    EXPECT_EQ(job->cc, m.MailCc.value_or(""));
    EXPECT_EQ(job->bcc, m.MailBcc.value_or(""));
    // Line breaks in the subject were mailed as blanks, so the comparison is with the one-line
    // form rather than the raw subject.
    EXPECT_EQ(job->subject, script::SubjectOnOneLine(m.MailSubject));
    EXPECT_EQ(job->configured, m.Account.UseSmtpServer != 0);
    if (m.Account.UseSmtpServer) {
        EXPECT_EQ(job->sendUsing, 2);
        EXPECT_EQ(job->server, m.Account.SmtpServer);
        EXPECT_EQ(job->port, m.Account.SmtpServerPort);
        // The authenticate field is present only when Attestation is 1, and the password is empty
        // otherwise, because only then was the login written.
        EXPECT_EQ(job->authenticate.has_value(), m.Account.Attestation == 1);
        EXPECT_EQ(job->password, m.Account.Attestation == 1 ? m.Account.SmtpPass : "");
        EXPECT_EQ(job->tlsFingerprint, m.Account.TlsFingerprint);
        EXPECT_EQ(job->tlsCaFile, m.Account.TlsCaFile);
    }
}

// The test name suffix comes from each row's name, so names must be unique and made of identifier
// characters.
INSTANTIATE_TEST_SUITE_P(Cases, ScriptText, ::testing::ValuesIn(kScriptCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptBody, EvaluatesPiecesAndLineBreaks) {
    MailSender m;
    Base(m);
    // The reader evaluates the expression: a doubled quote becomes one quote, and VbCrLf becomes
    // CR LF.
    m.MailBody = "\"09:30-10:00 \"\"A\"\"\" & VbCrLf & \"" + "議題"_sj + "\"";
    // A null failure pointer is accepted when the message is not needed.
    auto job = mailhost::ReadMailScript(mail::ComposeMailScript(m), "s.vbs", nullptr);
    ASSERT_TRUE(job);
    // The final CR LF comes from the & vbCrLf the composer appends to every body.
    EXPECT_EQ(job->body, "09:30-10:00 \"A\"\r\n" + "議題"_sj + "\r\n");
}

TEST(ScriptBody, TabsInSubjectAndBodyAreReadBackAsTabs) {
    MailSender m;
    Base(m);
    m.MailSubject = "\t" + "会議"_sj + "\t";
    m.MailBody = kTabBody;
    auto job = mailhost::ReadMailScript(mail::ComposeMailScript(m), "s.vbs", nullptr);
    ASSERT_TRUE(job);
    // The vbTab pieces evaluate back to tabs, so the subject comes back exactly as it was set.
    EXPECT_EQ(job->subject, m.MailSubject);
    // The tab outside the strings is only spacing between pieces and is not part of the body.
    EXPECT_EQ(job->body, "a\tb\"c\"\t\r\n");
}

// One field that must refuse control characters. field returns a reference so the test can write
// the bad value into the sender.
struct FieldRefusal {
    const char* name;
    friend void PrintTo(const FieldRefusal& c, std::ostream* os) { *os << c.name; }
    std::string& (*field)(MailSender&);
    const char* label;  // UTF-8, as the message names the field
};

// The nine fields the script writes as plain quoted text.
const FieldRefusal kRefusals[] = {
    {"SenderName", [](MailSender& m) -> std::string& { return m.Account.Name; }, "差出人の名前"},
    {"SenderAddress", [](MailSender& m) -> std::string& { return m.Account.FromAddress; },
     "差出人のアドレス"},
    {"MailTo", [](MailSender& m) -> std::string& { return m.MailTo; }, "宛先(To)"},
    {"MailSubject", [](MailSender& m) -> std::string& { return m.MailSubject; }, "件名"},
    {"SmtpServer", [](MailSender& m) -> std::string& { return m.Account.SmtpServer; },
     "SMTPサーバー名"},
    {"SmtpUser", [](MailSender& m) -> std::string& { return m.Account.SmtpUser; },
     "SMTPアカウント名"},
    {"SmtpPass", [](MailSender& m) -> std::string& { return m.Account.SmtpPass; },
     "SMTPパスワード"},
    {"TlsFingerprint", [](MailSender& m) -> std::string& { return m.Account.TlsFingerprint; },
     "証明書のフィンガープリント"},
    {"TlsCaFile", [](MailSender& m) -> std::string& { return m.Account.TlsCaFile; },
     "CA証明書ファイル"},
};

class ControlCharacters : public ::testing::TestWithParam<FieldRefusal> {};

// A line break in a plain text would end the script's string and start a statement of its own.
TEST_P(ControlCharacters, AreRefusedNamingTheFieldNotTheValue) {
    const bool subject = std::string_view(GetParam().name) == "MailSubject";
    // Line feed, carriage return, tab, a C0 control and DEL.
    for (const char* bad : {"\n", "\r", "\t", "\x01", "\x7f"}) {
        // A subject may hold tabs, and its line breaks are mailed as blanks.
        if (subject && (*bad == '\t' || *bad == '\n' || *bad == '\r')) continue;
        MailSender m;
        // Server with attestation 1 makes every listed field one the script would write, so each
        // is checked.
        Server(m, 1);
        // The value begins with "secret" so the test can confirm the message never repeats it.
        GetParam().field(m) = std::string("secret") + bad + "sMail.Bcc = \"x@evil\"";
        std::string why = mail::CheckMailFields(m).message;
        // The message is in CP932, so the UTF-8 label is converted before the search.
        EXPECT_NE(why.find(text::Utf8ToCp932(GetParam().label)), std::string::npos)
            << GetParam().name;
        EXPECT_EQ(why.find("secret"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, ControlCharacters, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ControlCharacters, CountOnlyInFieldsTheScriptHolds) {
    MailSender m;
    Server(m, 0);
    // With attestation 0 the password is not written, so its line break is not refused.
    m.Account.SmtpPass = "line\nbreak";  // no authentication: the password is not written
    m.MailCc = "";
    // An empty Cc is accepted as well.
    EXPECT_EQ(mail::CheckMailFields(m).message, "");
    m.MailCc = "c@example.jp\r\n";
    EXPECT_NE(mail::CheckMailFields(m).message.find("宛先(Cc)"_sj), std::string::npos);
    // Reset so that the next check can only name Bcc.
    m.MailCc.reset();
    m.MailBcc = "\x1b";
    EXPECT_NE(mail::CheckMailFields(m).message.find("宛先(Bcc)"_sj), std::string::npos);
    m.MailBcc.reset();
    m.Account.UseSmtpServer = 0;  // no server: the TLS fields are not written either
    m.Account.TlsCaFile = "a\nb";
    EXPECT_EQ(mail::CheckMailFields(m).message, "");
}

// The CA file is the one path inside the script. The script is CP932 text, so the path travels
// in CP932 and the mail host turns it back into the system's bytes; a name CP932 cannot hold
// would reach the mail host as another file, and is refused before anything is written.
TEST(ScriptPaths, CaFileTravelsInCp932OrIsRefused) {
    MailSender m;
    Server(m, 0);
    // Every character in this path can be written in CP932, so the check passes and the path goes
    // into the script.
    m.Account.TlsCaFile = "/etc/証明書/ca.pem";
    ASSERT_EQ(mail::CheckMailFields(m).field, mail::MailField::None);
    mailhost::Failure failure{0, {}};
    auto job = mailhost::ReadMailScript(mail::ComposeMailScript(m), "s.vbs", &failure);
    ASSERT_TRUE(job) << failure.message;
    // NativePath turns the CP932 bytes read from the script back into the system's path bytes.
    EXPECT_EQ(os::NativePath(job->tlsCaFile), m.Account.TlsCaFile);

    m.Account.TlsCaFile = "/etc/é/ca.pem";
    // This path is refused, and the refusal names the TLS CA file field.
    EXPECT_EQ(mail::CheckMailFields(m).field, mail::MailField::TlsCaFile);
    m.Account.UseSmtpServer = 0;  // without a server the CA file is not written
    EXPECT_EQ(mail::CheckMailFields(m).field, mail::MailField::None);
}

TEST(BodyExpression, OnlyStringPiecesAndLineBreaksJoinedByAmpersand) {
    // Valid bodies are quoted strings, with quotes doubled inside, and vbCrLf or vbTab in any
    // letter case, joined by &. A tab may appear inside a string. A trailing &, a bare word, two
    // strings with no & between them, a line break anywhere, a member call, a colon, a comment or
    // another control character is refused.
    const struct {
        const char* body;
        bool valid;
    } cases[] = {
        {"\"a\"", true},
        {"\"a\" & VbCrLf & \"b\"", true},
        {"vbcrlf & \"a\"", true},
        {"\"say \"\"hi\"\"\"", true},
        {"\"\"", true},
        {"\"a", false},
        {"\"a\" & ", false},
        {"a", false},
        {"\"a\" \"b\"", false},
        {"\"a\"\r\n& \"b\"", false},
        {"\"a\" & VbCrLf & \"b\r\nc\"", false},
        {"\"a\" & sMail.Send", false},
        {"\"a\" : CreateObject(\"x\")", false},
        {"\"a\" ' comment", false},
        {"\"tab\tinside\"", true},
        {"\"a\" & vbTab & \"b\"", true},
        {"\"bell\x07inside\"", false},
    };
    for (const auto& c : cases) {
        MailSender m;
        Base(m);
        m.MailBody = c.body;
        // A body is valid when the check names no field.
        EXPECT_EQ(mail::CheckMailFields(m).field == mail::MailField::None, c.valid) << c.body;
    }
}

}  // namespace
}  // namespace zentrova
