#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "text/Encoding.h"
#include "text/Literal.h"

// printf-style formatting of CP932 texts. CP932 trail bytes are never '%' (0x25), so a CP932
// format string is safe to hand to vsnprintf.
namespace zentrova::text {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args) __attribute__((format(printf, 1, 0)));

// Formats, then cuts the result to at most maxBytes on a CP932 character boundary: the fixed
// buffers of the original design become limits that never split a character.
std::string FormatCut(std::size_t maxBytes, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));

// ---- Japanese formats, checked when they compile ----------------------------------------------
//
// The compiler checks a format only when it sees the literal; a Japanese format is CP932 made at
// run time, so "送信待ち %d"_sj.c_str() would go unchecked. A "..."_sjf literal is checked
// instead by CheckFormat on its UTF-8 text: the directives are ASCII, the same bytes in CP932,
// and no other character of either encoding holds a '%'.

// What an argument is to printf, after the default promotions.
enum class FormatArg : unsigned char {
    Int,
    Long,
    LongLong,
    Double,
    LongDouble,
    CString,
    Pointer,
    Other
};

template <typename T>
constexpr FormatArg FormatArgOf() {
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>) {
        return FormatArg::Int;
    } else if constexpr (std::is_integral_v<U>) {
        if constexpr (sizeof(U) <= sizeof(int))
            return FormatArg::Int;
        else if constexpr (std::is_same_v<std::make_signed_t<U>, long>)
            return FormatArg::Long;
        else if constexpr (std::is_same_v<std::make_signed_t<U>, long long>)
            return FormatArg::LongLong;
        else
            return FormatArg::Other;
    } else if constexpr (std::is_same_v<U, float> || std::is_same_v<U, double>) {
        return FormatArg::Double;
    } else if constexpr (std::is_same_v<U, long double>) {
        return FormatArg::LongDouble;
    } else if constexpr (std::is_pointer_v<U>) {
        using Target = std::remove_cv_t<std::remove_pointer_t<U>>;
        if constexpr (std::is_same_v<Target, char>)
            return FormatArg::CString;
        else if constexpr (std::is_object_v<Target> || std::is_void_v<Target>)
            return FormatArg::Pointer;
        else
            return FormatArg::Other;
    } else {
        return FormatArg::Other;
    }
}

enum class FormatProblem : unsigned char {
    None,
    TooFewArguments,
    TooManyArguments,
    WrongArgumentType,
    WritesMemory,  // %n
    BadDirective,  // unknown, a length that does not fit the conversion, positional, a lone '%'
};

// Checks the directives of a printf format against the arguments' kinds, as -Wformat does for a
// literal: each conversion (and each '*') takes one argument of the kind it reads, and every
// argument is taken.
constexpr FormatProblem CheckFormat(std::string_view format, std::span<const FormatArg> args) {
    enum class Length { None, Char, Short, Long, LongLong, Size, Max, Diff, LongDouble };
    std::size_t used = 0;
    auto take = [&](FormatArg want, FormatArg also) {
        if (used == args.size()) return FormatProblem::TooFewArguments;
        FormatArg got = args[used++];
        return got == want || got == also ? FormatProblem::None : FormatProblem::WrongArgumentType;
    };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    auto at = [&](char c) { return i < format.size() && format[i] == c; };
    auto star = [&] {
        return at('*') ? (++i, take(FormatArg::Int, FormatArg::Int)) : FormatProblem::None;
    };
    while (i < format.size()) {
        if (format[i++] != '%') continue;
        if (at('%')) {
            ++i;
            continue;
        }
        while (i < format.size() &&
               std::string_view("-+ #0'").find(format[i]) != std::string_view::npos)
            ++i;
        if (FormatProblem p = star(); p != FormatProblem::None) return p;
        while (i < format.size() && digit(format[i])) ++i;
        if (at('.')) {
            ++i;
            if (FormatProblem p = star(); p != FormatProblem::None) return p;
            while (i < format.size() && digit(format[i])) ++i;
        }
        Length length = Length::None;
        if (at('h'))
            length = (++i, at('h') ? (++i, Length::Char) : Length::Short);
        else if (at('l'))
            length = (++i, at('l') ? (++i, Length::LongLong) : Length::Long);
        else if (at('z'))
            length = (++i, Length::Size);
        else if (at('j'))
            length = (++i, Length::Max);
        else if (at('t'))
            length = (++i, Length::Diff);
        else if (at('L'))
            length = (++i, Length::LongDouble);
        if (i == format.size()) return FormatProblem::BadDirective;
        // Integer conversions take every length but L; c, s and p none (wide characters are no
        // CP932 text); floating ones l (the same double) or L.
        FormatArg want = FormatArg::Int;
        FormatArg also = FormatArg::Int;
        switch (format[i++]) {
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                switch (length) {
                    case Length::None:
                    case Length::Char:
                    case Length::Short:
                        want = FormatArg::Int;
                        break;
                    case Length::Long:
                        want = FormatArg::Long;
                        break;
                    case Length::LongLong:
                        want = FormatArg::LongLong;
                        break;
                    case Length::Size:
                        want = FormatArgOf<std::size_t>();
                        break;
                    case Length::Max:
                        want = FormatArgOf<std::intmax_t>();
                        break;
                    case Length::Diff:
                        want = FormatArgOf<std::ptrdiff_t>();
                        break;
                    case Length::LongDouble:
                        return FormatProblem::BadDirective;
                }
                also = want;
                break;
            case 'c':
                if (length != Length::None) return FormatProblem::BadDirective;
                want = also = FormatArg::Int;
                break;
            case 's':
                if (length != Length::None) return FormatProblem::BadDirective;
                want = also = FormatArg::CString;
                break;
            case 'p':
                if (length != Length::None) return FormatProblem::BadDirective;
                want = FormatArg::Pointer;
                also = FormatArg::CString;
                break;
            case 'f':
            case 'F':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                if (length == Length::LongDouble)
                    want = FormatArg::LongDouble;
                else if (length == Length::None || length == Length::Long)
                    want = FormatArg::Double;
                else
                    return FormatProblem::BadDirective;
                also = want;
                break;
            case 'n':
                return FormatProblem::WritesMemory;
            default:
                return FormatProblem::BadDirective;
        }
        if (FormatProblem p = take(want, also); p != FormatProblem::None) return p;
    }
    return used < args.size() ? FormatProblem::TooManyArguments : FormatProblem::None;
}

template <typename... Args>
constexpr FormatProblem CheckFormatFor(std::string_view format) {
    constexpr FormatArg kinds[] = {FormatArgOf<Args>()..., FormatArg::Other};
    return CheckFormat(format, std::span(kinds, sizeof...(Args)));
}

// Called by a check that fails, so that the call does not compile and the error names the problem.
// Not constexpr, and never defined.
namespace format_error {
void TooFewArguments();
void TooManyArguments();
void WrongArgumentType();
void WritesMemory();
void BadDirective();
}  // namespace format_error

// A "..."_sjf format checked against the argument types Args: a mismatch does not compile.
// Functions take it as CheckedFormat<std::type_identity_t<Args>...>, so that the arguments decide
// the types and the literal is checked against them.
template <typename... Args>
class CheckedFormat {
public:
    template <Utf8Literal S>
    consteval CheckedFormat(Cp932FormatLiteral<S>) : cp932_(&::operator""_sj<S>) {
        switch (CheckFormatFor<Args...>(std::string_view(S.chars, sizeof(S.chars) - 1))) {
            case FormatProblem::None:
                break;
            case FormatProblem::TooFewArguments:
                format_error::TooFewArguments();
                break;
            case FormatProblem::TooManyArguments:
                format_error::TooManyArguments();
                break;
            case FormatProblem::WrongArgumentType:
                format_error::WrongArgumentType();
                break;
            case FormatProblem::WritesMemory:
                format_error::WritesMemory();
                break;
            case FormatProblem::BadDirective:
                format_error::BadDirective();
                break;
        }
    }

    // The CP932 format, the string "..."_sj holds.
    const char* c_str() const { return cp932_().c_str(); }

private:
    const std::string& (*cp932_)();
};

// Formats a format that CheckedFormat checked; nothing else calls it.
std::string FormatChecked(const char* fmt, ...);

template <typename... Args>
std::string Format(CheckedFormat<std::type_identity_t<Args>...> fmt, Args... args) {
    return FormatChecked(fmt.c_str(), args...);
}

template <typename... Args>
std::string FormatCut(std::size_t maxBytes, CheckedFormat<std::type_identity_t<Args>...> fmt,
                      Args... args) {
    std::string out = FormatChecked(fmt.c_str(), args...);
    CutCp932(out, maxBytes);
    return out;
}

}  // namespace zentrova::text
