/*
 * Formats printf-style text into a std::string through FormatV, which Format, FormatChecked and
 * FormatCut all wrap; FormatCut then cuts the result to a byte limit on a CP932 character
 * boundary. LiteralToCp932 does the conversion behind the _sj literal. The static_asserts at the
 * end run CheckFormatFor at compile time over tables of formats, so a change to the checker that
 * alters any listed verdict stops this file from compiling.
 */
#include "text/Format.h"

#include <cstdio>
#include <initializer_list>

#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::text {

std::string FormatV(const char* fmt, va_list args) {
    char small[512];
    va_list copy;
    // The first vsnprintf consumes the list it is given, so it gets a copy and the untouched args
    // stay usable for the second call.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    // A negative result is a formatting or encoding failure and gives an empty string.
    if (n < 0) return {};
    // n excludes the terminator, so n == 511 still fits in 512 bytes while n == 512 does not; for
    // 600 bytes of text, out gets 601 bytes and is then resized to 600.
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

// The format was checked against these arguments where it was written (CheckedFormat), as the
// compiler checks a literal; it is a run-time string here only because it is CP932.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
std::string FormatChecked(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    return out;
}
#pragma GCC diagnostic pop

std::string FormatCut(std::size_t maxBytes, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string out = FormatV(fmt, args);
    va_end(args);
    // The limit applies to the whole formatted text, so arguments can push earlier text past it.
    CutCp932(out, maxBytes);
    return out;
}

std::string LiteralToCp932(const char* utf8, std::size_t length) {
    // The default '?' replacement is used and the count is dropped, so a character CP932 lacks
    // becomes '?' without notice.
    return Utf8ToCp932(std::string_view(utf8, length));
}

// The check itself, proved when this file compiles: each table holds formats for one list of
// argument types and the problem each must be found to have.
namespace {

struct FormatCase {
    std::string_view format;
    FormatProblem expected;
};

// The index of the first case whose check finds something else, or -1.
template <typename... Args>
constexpr int FirstMismatch(std::initializer_list<FormatCase> cases) {
    int index = 0;
    for (const FormatCase& c : cases) {
        if (CheckFormatFor<Args...>(c.format) != c.expected) return index;
        ++index;
    }
    return -1;
}

using P = FormatProblem;

// The full-width ％ is a multi-byte character, not ASCII '%', so it is no directive; a trailing '%'
// reaches the end before any conversion and is a BadDirective.
static_assert(FirstMismatch<>({
                  {"", P::None},
                  {"100%% 完了", P::None},
                  {"全角の％dは指示ではない", P::None},
                  {"%d", P::TooFewArguments},
                  {"%n", P::WritesMemory},
                  {"末尾の%", P::BadDirective},
                  {"%y", P::BadDirective},
                  {"%Lq", P::BadDirective},
              }) == -1);

// "%*s" passes because '*' takes the int; "%d %p" passes because %p also accepts a char pointer.
static_assert(FirstMismatch<int, const char*>({
                  {"(%d件) %s", P::None},
                  {"%08x %s", P::None},
                  {"% 4d%-20s", P::None},
                  {"%hhd %.5s", P::None},
                  {"%*s", P::None},
                  {"%s %d", P::WrongArgumentType},
                  {"%ld %s", P::WrongArgumentType},
                  {"%d %p", P::None},
                  {"%d", P::TooManyArguments},
                  {"%d %s %d", P::TooFewArguments},
                  {"%d %ls", P::BadDirective},
                  {"%Ld %s", P::BadDirective},
                  {"%1$d %2$s", P::BadDirective},
                  {"%d %n", P::WritesMemory},
              }) == -1);

// In "%lld %zu %*f" the '*' wants an int but the next argument is the double.
static_assert(FirstMismatch<long long, std::size_t, double, const void*>({
                  {"%lld %zu %.2f %p", P::None},
                  {"%ld %zu %f %p", P::WrongArgumentType},
                  {"%lld %zu %Lf %p", P::WrongArgumentType},
                  {"%lld %zu %f %s", P::WrongArgumentType},
                  {"%lld %zu %*f", P::WrongArgumentType},
              }) == -1);

// unsigned char and bool both count as int, so %c and %d accept them.
static_assert(FirstMismatch<unsigned char, bool, long double>({
                  {"%c %d %Lg", P::None},
                  {"%lc %d %Lg", P::BadDirective},
              }) == -1);

// A std::string is FormatArg::Other, which no conversion accepts.
static_assert(FirstMismatch<std::string>({{"%s", P::WrongArgumentType}}) == -1);

}  // namespace

}  // namespace zentrova::text
