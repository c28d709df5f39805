#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Mail bodies are script string expressions: quoted CP932 strings joined by " & VbCrLf & ".
// Inside one of them ("script text") a line break is LineBreakMarker and a literal double
// quote is doubled. An entry's body is held in this form, the schedule file's body field is
// written from it, and notifications are composed of it; these helpers keep such texts valid
// when they are built, cut or read.
//
//   std::string inside = EscapeScriptText(subject);        // plain text -> script text
//   inside.resize(ScriptTextPrefixLength(inside, room));   // cut without breaking a token
//   std::string plain = ScriptTextToPlain(entry.Body);     // markers -> CR LF, "" -> "
namespace zentrova::script {

// 14 characters that stand for a line break inside script text: "close quote, & VbCrLf &,
// open quote".
inline constexpr char LineBreakMarker[] = "\" & VbCrLf & \"";
inline constexpr std::size_t LineBreakMarkerLength = sizeof(LineBreakMarker) - 1;

// The join between two lines of a body expression: LineBreakMarker without its two quotes.
inline constexpr std::string_view kScriptLineJoin = " & VbCrLf & ";

// What a quote inside script text is: half of a doubled quote (a literal quote), the start of
// a LineBreakMarker, or a quote on its own, which neither form explains.
enum class QuoteKind { Doubled, LineBreak, Lone };

// Classifies the quote at inside[at] (which must be '"').
QuoteKind ClassifyQuote(std::string_view inside, std::size_t at);

// Plain CP932 text as script text: each double quote doubled.
std::string EscapeScriptText(std::string_view plain);

// The length of the longest prefix of the script text `inside` of at most maxBytes bytes that
// ends between tokens: never inside a double-byte character, a doubled quote or a
// LineBreakMarker. Closing the prefix with a quote therefore always gives a valid expression.
std::size_t ScriptTextPrefixLength(std::string_view inside, std::size_t maxBytes);

// Script text as the plain text a reader sees: each LineBreakMarker becomes lineEnd and each
// doubled quote one quote.
std::string ScriptTextToPlain(std::string_view inside, std::string_view lineEnd = "\r\n");

// A subject (CP932) on one line, as a mail header and a calendar's SUMMARY hold it: each line
// break in it, LineBreakMarker (from a multi-line CSV cell) or CR LF, CR or LF (from a calendar's
// SUMMARY), becomes one blank.
std::string SubjectOnOneLine(std::string_view subject);

}  // namespace zentrova::script
