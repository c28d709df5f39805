/*
 * Drives ReplyReader line by line and checks where a reply ends and which code and text it keeps,
 * then how ParseExtensions reads an EHLO reply. DataPayload and the two login answers are checked
 * against fixed outputs. Each table test tags every expectation with its case name, so one failing
 * case does not hide the rest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/mailhost/SmtpText.h"

// The texts of the SMTP conversation on their own: replies as their lines come, the extensions
// of EHLO, the message as DATA carries it, and the login's answers.
namespace zentrova::mailhost {
namespace {

TEST(SmtpReply, EndsAtTheLastLineAndKeepsTheFirstCode) {
    // The code comes from the first line while the text is the last line added:
    // garbage_after_a_first_line gives code 250 and text "xyz".
    const struct {
        const char* name;
        std::vector<std::string> lines;
        ReplyReader::State state;  // after the last line
        int code;
        const char* text;
    } cases[] = {
        {"one_line",
         {"250 2.0.0 Ok: queued"},
         ReplyReader::State::Done,
         250,
         "250 2.0.0 Ok: queued"},
        {"bare_code", {"250"}, ReplyReader::State::Done, 250, "250"},
        {"several_lines",
         {"250-mail.example", "250-STARTTLS", "250 AUTH PLAIN"},
         ReplyReader::State::Done,
         250,
         "250 AUTH PLAIN"},
        {"unfinished",
         {"550-5.1.1 No such user", "550-5.1.1 try another"},
         ReplyReader::State::More,
         550,
         "550-5.1.1 try another"},
        {"no_code", {"hello"}, ReplyReader::State::Bad, 0, "hello"},
        {"two_digits", {"25 ok"}, ReplyReader::State::Bad, 0, "25 ok"},
        {"four_digits", {"2500 ok"}, ReplyReader::State::Bad, 0, "2500 ok"},
        {"garbage_after_a_first_line",
         {"250-mail.example", "xyz"},
         ReplyReader::State::Bad,
         250,
         "xyz"},
        {"controls_and_eight_bit_made_printable",
         {"554 bad\tthing \xe3\x81\x82"},
         ReplyReader::State::Done,
         554,
         "554 bad?thing ???"},
    };
    // Each case gets a fresh reader, as a reader keeps the lines already added.
    for (const auto& c : cases) {
        ReplyReader reader;
        ReplyReader::State state = ReplyReader::State::More;
        for (const std::string& line : c.lines) {
            // A line listed after Done or Bad would be a table error, and this stops the case
            // there.
            ASSERT_EQ(state, ReplyReader::State::More) << c.name;
            state = reader.Add(line);
        }
        EXPECT_EQ(state, c.state) << c.name;
        EXPECT_EQ(reader.Result().code, c.code) << c.name;
        EXPECT_EQ(reader.Result().text, c.text) << c.name;
    }
}

// Keywords count only from the second line on, matched whole and in any letter case: STARTTLSX and
// AUTHX match nothing, and GSSAPI or XOAUTH2 alone leave every flag false.
TEST(SmtpReply, EhloExtensionsAreReadFromTheLinesAfterTheGreeting) {
    const struct {
        const char* name;
        std::vector<std::string> lines;
        bool startTls, plain, login, cramMd5;
    } cases[] = {
        {"nothing", {"250 mail.example"}, false, false, false, false},
        {"starttls_and_auth",
         {"250-mail.example", "250-PIPELINING", "250-STARTTLS", "250 AUTH PLAIN LOGIN"},
         true,
         true,
         true,
         false},
        {"any_letter_case",
         {"250-mail.example", "250-starttls", "250 auth login cram-md5"},
         true,
         false,
         true,
         true},
        {"draft_form_with_equals",
         {"250-mail.example", "250 AUTH=LOGIN PLAIN"},
         false,
         true,
         true,
         false},
        // The greeting line names the server, not an extension.
        {"greeting_is_no_extension", {"250-STARTTLS", "250 SIZE 1000"}, false, false, false, false},
        {"similar_keywords_are_not_these",
         {"250-mail.example", "250-STARTTLSX", "250 AUTHX PLAIN"},
         false,
         false,
         false,
         false},
        {"unknown_mechanisms_only",
         {"250-mail.example", "250 AUTH GSSAPI XOAUTH2"},
         false,
         false,
         false,
         false},
    };
    for (const auto& c : cases) {
        ReplyReader reader;
        // The states are ignored here; every case ends its reply on the last line.
        for (const std::string& line : c.lines) reader.Add(line);
        const Extensions e = ParseExtensions(reader.Result());
        EXPECT_EQ(e.startTls, c.startTls) << c.name;
        EXPECT_EQ(e.plain, c.plain) << c.name;
        EXPECT_EQ(e.login, c.login) << c.name;
        EXPECT_EQ(e.cramMd5, c.cramMd5) << c.name;
        // AnyLogin is true exactly when one of the three known mechanisms was offered.
        EXPECT_EQ(e.AnyLogin(), c.plain || c.login || c.cramMd5) << c.name;
    }
}

// A line of the message that starts with "." would otherwise end it early or lose its dot.
TEST(SmtpData, DotsAtALineStartAreDoubledAndTheEndFollows) {
    // no_final_line_break shows a CRLF added before the terminator; empty gives the terminator
    // alone.
    const struct {
        const char* name;
        std::string message;
        std::string payload;
    } cases[] = {
        {"plain", "a\r\nb\r\n", "a\r\nb\r\n.\r\n"},
        {"dot_first", ".hidden\r\nb\r\n", "..hidden\r\nb\r\n.\r\n"},
        {"dot_line_in_the_middle", "a\r\n.\r\nb\r\n", "a\r\n..\r\nb\r\n.\r\n"},
        {"two_dots", "a\r\n..x\r\n", "a\r\n...x\r\n.\r\n"},
        {"dot_inside_a_line", "a.b\r\n x.\r\n", "a.b\r\n x.\r\n.\r\n"},
        {"no_final_line_break", "a\r\n.b", "a\r\n..b\r\n.\r\n"},
        {"empty", "", ".\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(DataPayload(c.message), c.payload) << c.name;
}

TEST(SmtpLogin, AnswersAreWhatTheMechanismsDefine) {
    // PLAIN answers with base64 of an empty authorisation identity, NUL, user, NUL, password;
    // quotes and blanks in the password go through unchanged.
    EXPECT_EQ(PlainResponse("taro", "pa\"ss word"), "AHRhcm8AcGEic3Mgd29yZA==");
    // Credentials travel as the script holds them (CP932), byte for byte.
    EXPECT_EQ(PlainResponse("\x8e\x52\x93\x63", "\x83\x70\x83\x58"), "AI5Sk2MAg3CDWA==");
    // RFC 2195's own example, and a challenge that needs base64 padding.
    EXPECT_EQ(CramMd5Response("tim", "tanstaaftanstaaf",
                              "PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+"),
              "dGltIGI5MTNhNjAyYzdlZGE3YTQ5NWI0ZTZlNzMzNGQzODkw");
    // CRAM-MD5 answers with base64 of the user, a space and the hex HMAC-MD5 of the decoded
    // challenge keyed by the password.
    EXPECT_EQ(CramMd5Response("u", "p", "PGFAYj4="),
              "dSAyMmI5ZWI5ZmRkZTMwMzhkYjAxMzQ4ZjUwOGMwNWY1Ng==");
    // A challenge that is not base64 gives an empty answer.
    EXPECT_EQ(CramMd5Response("u", "p", "not base64!"), "");
}

}  // namespace
}  // namespace zentrova::mailhost
