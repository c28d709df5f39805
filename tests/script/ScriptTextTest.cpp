/*
 * Checks the helpers for text inside a quoted script string. They find the longest cut within a
 * byte limit that still closes into a valid string expression, convert such text back to plain
 * text, and escape plain text.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/ScriptSyntax.h"
#include "script/ScriptText.h"

namespace zentrova::script {
namespace {

// Built with an explicit length, so every byte of the marker counts.
const std::string kMarker(LineBreakMarker, LineBreakMarkerLength);

// Every cut of script text, closed with quotes, must still be one string expression that the
// mail host reads: the cut ends between tokens, never inside a double-byte character, a doubled
// quote or a line-break marker.
TEST(ScriptText, CutsEndBetweenTokens) {
    // With max 2, "a""b" is cut to 1, because 2 would split the doubled quote. 0x82 followed by
    // quotes is cut after the 0x82 alone, so that lead byte is not paired with the quote.
    struct {
        const char* name;
        std::string inside;
        std::size_t max;
        std::size_t expected;
    } cases[] = {
        {"fits whole", "abc", 3, 3},
        {"before a doubled quote", "a\"\"b", 2, 1},
        {"after a doubled quote", "a\"\"b", 3, 3},
        {"before a line break", "a" + kMarker + "b", 5, 1},
        {"after a line break", "a" + kMarker + "b", 1 + kMarker.size(), 1 + kMarker.size()},
        {"before a double-byte character", "a\x95\x5C", 2, 1},
        {"a lead byte never takes a quote", "\x82\"\"x", 2, 1},
        {"a lead byte never takes a quote, whole", "\x82\"\"x", 3, 3},
    };
    // Each cut is also wrapped in quotes and parsed, so a count that merely looks plausible cannot
    // pass.
    for (const auto& c : cases) {
        const std::size_t n = ScriptTextPrefixLength(c.inside, c.max);
        EXPECT_EQ(n, c.expected) << c.name;
        EXPECT_TRUE(IsStringExpression('"' + c.inside.substr(0, n) + '"')) << c.name;
    }
}

// The marker becomes the given line end and a doubled quote becomes one. A 0x5C trail byte after a
// lead byte stays as it is.
TEST(ScriptText, ReadsAsPlainText) {
    struct {
        const char* name;
        std::string inside;
        std::string lineEnd;
        std::string plain;
    } cases[] = {
        {"line break as CR LF", "a" + kMarker + "b", "\r\n", "a\r\nb"},
        {"line break as LF", "a" + kMarker + "b", "\n", "a\nb"},
        {"doubled quote", "say \"\"hi\"\"", "\r\n", "say \"hi\""},
        {"lone quote kept", "a\"b", "\r\n", "a\"b"},
        {"double-byte character with a 0x5C trail", "\x95\x5C", "\r\n", "\x95\x5C"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScriptTextToPlain(c.inside, c.lineEnd), c.plain) << c.name;
    }
}

TEST(ScriptText, EscapedTextReadsBackAsItWas) {
    // Escaping doubles every quote and leaves the double-byte pair alone. The round trip uses
    // ScriptTextToPlain's default line end.
    const std::string plain = "\"quoted\" \x95\x5C \"\"";
    const std::string inside = EscapeScriptText(plain);
    EXPECT_EQ(inside, "\"\"quoted\"\" \x95\x5C \"\"\"\"");
    EXPECT_TRUE(IsStringExpression('"' + inside + '"'));
    EXPECT_EQ(ScriptTextToPlain(inside), plain);
}

}  // namespace
}  // namespace zentrova::script
