#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lexical form of the mail script (CP932 text): the sender checks a mail body with it before
// writing the body into a script, and the mail host reads the whole script with it, so both
// sides agree on what a valid string expression is.
namespace zentrova::script {

// Prefix of every configuration field name; the mail host accepts fields under it only.
inline constexpr std::string_view kConfigurationNamespace =
    "http://schemas.microsoft.com/cdo/configuration/";

// How long the sender waits for the mail host to end: the engine's mail wait (60 polls, one a
// second) and the mail test's synchronous wait. The mail host's own time limits end before it,
// so that its reason line reaches the log rather than the sender's time-out.
inline constexpr int kMailHostWaitSeconds = 60;

// Short names of the TLS fields the mail host reads under the namespace above: the SHA-256
// fingerprint of a server certificate the user trusts, and a CA certificate file (native path).
inline constexpr std::string_view kFieldTlsFingerprint = "smtptlsfingerprint";
inline constexpr std::string_view kFieldTlsCaFile = "smtptlscafile";

enum class TokenKind {
    Name,        // letters, digits, "_"; starts with a letter
    String,      // "..." with "" standing for one quote; text holds the value
    Number,      // decimal digits, optionally preceded by "-"
    Dot,         // .
    Equals,      // =
    OpenParen,   // (
    CloseParen,  // )
    Ampersand,   // &
    LineEnd,     // end of a logical line ("_" at a line's end continues it)
};

struct Token {
    TokenKind kind;
    std::string text;
    int line;    // 1-based
    int column;  // 1-based, in characters (a double-byte character counts once)
};

struct SyntaxError {
    int line = 0;
    int column = 0;
    std::string message;  // CP932
};

// Splits a script into tokens; every logical line ends with a LineEnd token, and one more
// LineEnd stands at the end of the text. Lines end with LF or CR LF. Control characters (a lone
// CR, a tab inside a string, ...) and bytes outside the forms above are errors.
std::optional<std::vector<Token>> TokenizeScript(std::string_view script, SyntaxError* error);

// Reads a string expression starting at tokens[pos]: string pieces, vbCrLf and vbTab (any
// letter case) joined by "&". Returns its value (vbCrLf becomes CR LF, vbTab a tab) and leaves
// pos after it.
std::optional<std::string> ParseStringExpression(const std::vector<Token>& tokens, std::size_t& pos,
                                                 SyntaxError* error);

// True when text is exactly one string expression on one line: the form of a mail body.
bool IsStringExpression(std::string_view text);

bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace zentrova::script
