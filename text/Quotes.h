#pragma once

#include <string>
#include <string_view>

// The one escape that CSV fields and script strings share: a double quote inside a quoted
// text is written twice. A CP932 trail byte is never a quote, so doubling byte by byte is safe.
namespace zentrova::text {

// Appends text to out with every double quote doubled.
void AppendDoublingQuotes(std::string& out, std::string_view text);

// text with every double quote doubled.
std::string DoubleQuotes(std::string_view text);

}  // namespace zentrova::text
