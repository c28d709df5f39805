#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "text/Encoding.h"

// Japanese literals are written in UTF-8 in the source and become CP932 through the _sj
// suffix: "スケジュール通知を開始しました"_sj is a const std::string& holding CP932 bytes,
// converted once, on first use, per distinct literal.
namespace zentrova::text {

template <std::size_t N>
struct Utf8Literal {
    char chars[N]{};
    constexpr Utf8Literal(const char (&s)[N]) { std::copy_n(s, N, chars); }
};

std::string LiteralToCp932(const char* utf8, std::size_t length);

}  // namespace zentrova::text

template <zentrova::text::Utf8Literal S>
const std::string& operator""_sj() {
    static const std::string converted =
        zentrova::text::LiteralToCp932(S.chars, sizeof(S.chars) - 1);
    return converted;
}
