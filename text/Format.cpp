#include "text/Format.h"

#include <cstdio>

#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::text {

std::string FormatV(const char* fmt, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < sizeof small)
        return std::string(small, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), fmt, args);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    return out;
}

std::string FormatCut(std::size_t maxBytes, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    CutCp932(out, maxBytes);
    return out;
}

std::string LiteralToCp932(const char* utf8, std::size_t length) {
    return Utf8ToCp932(std::string_view(utf8, length));
}

}  // namespace zentrova::text
