#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// printf-style formatting of CP932 texts. CP932 trail bytes are never '%' (0x25), so a CP932
// format string is safe to hand to vsnprintf.
namespace zentrova::text {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

// Formats, then cuts the result to at most maxBytes on a CP932 character boundary: the fixed
// buffers of the original design become limits that never split a character.
std::string FormatCut(std::size_t maxBytes, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace zentrova::text
