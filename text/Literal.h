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

// A printf format written as a Japanese literal: "送信待ち %d"_sjf. It holds no text itself; a
// formatting function takes it as a CheckedFormat (text/Format.h), which checks its directives
// against the arguments when the call compiles and formats with the same CP932 bytes as _sj.
template <Utf8Literal S>
struct Cp932FormatLiteral {};

}  // namespace zentrova::text

template <zentrova::text::Utf8Literal S>
const std::string& operator""_sj() {
    static const std::string converted =
        zentrova::text::LiteralToCp932(S.chars, sizeof(S.chars) - 1);
    return converted;
}

template <zentrova::text::Utf8Literal S>
consteval zentrova::text::Cp932FormatLiteral<S> operator""_sjf() {
    return {};
}
