#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Mail bodies are script string expressions: quoted CP932 strings joined by " & VbCrLf & ".
// Inside one of them ("script text") a line break is LineBreakMarker and a literal double
// quote is doubled. These helpers keep such texts valid when they are built, cut or read.
//
//   std::string inside = EscapeScriptText(subject);        // plain text -> script text
//   inside.resize(ScriptTextPrefixLength(inside, room));   // cut without breaking a token
//   std::string plain = ScriptTextToPlain(entry.Body);     // markers -> CR LF, "" -> "
namespace zentrova {

// The join between two lines of a body expression: LineBreakMarker without its two quotes.
inline constexpr std::string_view kScriptLineJoin = " & VbCrLf & ";

// Plain CP932 text as script text: each double quote doubled.
std::string EscapeScriptText(std::string_view plain);

// The length of the longest prefix of the script text `inside` of at most maxBytes bytes that
// ends between tokens: never inside a double-byte character, a doubled quote or a
// LineBreakMarker. Closing the prefix with a quote therefore always gives a valid expression.
std::size_t ScriptTextPrefixLength(std::string_view inside, std::size_t maxBytes);

// Script text as the plain text a reader sees: each LineBreakMarker becomes CR LF and each
// doubled quote one quote.
std::string ScriptTextToPlain(std::string_view inside);

}  // namespace zentrova
