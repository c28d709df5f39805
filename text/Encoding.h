#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// All domain text is CP932 (Windows-31J) bytes; front ends convert at their edge through
// these functions, so there is exactly one mapping table in the program (glibc's "CP932").
namespace zentrova::text {

// CP932 -> UTF-8. A byte sequence that is not valid CP932 becomes U+FFFD; *replaced counts them.
std::string Cp932ToUtf8(std::string_view cp932, std::size_t* replaced = nullptr);

// UTF-8 -> CP932. A character that CP932 cannot represent (or invalid UTF-8) becomes
// replacement ('?' unless the caller gives its own); *replaced counts them, so callers that must
// not lose text can refuse or report it.
std::string Utf8ToCp932(std::string_view utf8, std::size_t* replaced = nullptr,
                        std::string_view replacement = "?");

// True when s is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view s);

// The length of the longest prefix of s that does not end inside a multi-byte UTF-8 sequence
// that the following bytes could still complete: what a reader may convert before it has seen
// the next piece of a file.
std::size_t Utf8CompletePrefixLength(std::string_view s);

// True for the first byte of a CP932 double-byte character.
constexpr bool IsCp932LeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// True for a byte that can follow a lead byte as the second byte of a character. Quotes,
// blanks and control characters never can, so a byte-wise scan for them finds every one.
constexpr bool IsCp932TrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFC && c != 0x7F; }

// The bytes of the character that starts at s[at]: 2 for a lead byte followed by a trail
// byte, else 1. A lead byte without a trail byte stands alone, as the decoder reads it, so it
// never swallows the quote or line end after it.
constexpr std::size_t Cp932CharLength(std::string_view s, std::size_t at) {
    return IsCp932LeadByte(static_cast<unsigned char>(s[at])) && at + 1 < s.size() &&
                   IsCp932TrailByte(static_cast<unsigned char>(s[at + 1]))
               ? 2
               : 1;
}

// The length of the longest prefix of s that has at most maxBytes bytes and does not end in
// the middle of a double-byte character (as Cp932CharLength reads the characters).
std::size_t Cp932PrefixLength(std::string_view s, std::size_t maxBytes);

// Cuts s to at most maxBytes bytes on a character boundary.
void CutCp932(std::string& s, std::size_t maxBytes);

}  // namespace zentrova::text
