#include "schedule/ScheduleCsvFormat.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::schedule {

const std::string& HeaderKey() { return "予定日時"_sj; }

const std::string& HeaderLine() {
    return "予定日付,開始時刻,終了時刻,件名,本文,"
           "予定日時,予定日,１日前,指定日数前,指定時間前,前日数,前時間,"
           "予備１,予備２,オプション設定,To,Cc,Bcc,備考"_sj;
}

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal conversion must not follow the user's locale: a front end may have set one whose
// decimal point is a comma.
locale_t ClassicLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

int32_t ParseInteger(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i])) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int64_t value = 0;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    for (; i < field.size() && IsDigit(field[i]); ++i) {
        if (value <= kMax) value = value * 10 + (field[i] - '0');
    }
    if (negative) value = -value;
    if (value > kMax) return std::numeric_limits<int32_t>::max();
    if (value < -kMax - 1) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t MinutesFromHours(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && IsBlank(field[i])) ++i;
    const std::size_t start = i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) ++i;
    // Only the plain decimal form is a number here (no hexadecimal, no "inf" or "nan").
    std::size_t digits = 0;
    for (; i < field.size() && IsDigit(field[i]); ++i) ++digits;
    if (i < field.size() && field[i] == '.') {
        for (++i; i < field.size() && IsDigit(field[i]); ++i) ++digits;
    }
    if (digits == 0) return 0;
    if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < field.size() && (field[k] == '+' || field[k] == '-')) ++k;
        if (k < field.size() && IsDigit(field[k])) {
            while (k < field.size() && IsDigit(field[k])) ++k;
            i = k;
        }
    }
    const std::string number(field.substr(start, i - start));
    const double hours = strtod_l(number.c_str(), nullptr, ClassicLocale());
    double minutes = std::trunc(hours * 60.0);
    if (std::isnan(minutes)) return 0;
    constexpr double kClamp = 4611686018427387904.0;  // 2^62: exact, and far beyond any count
    if (minutes > kClamp) minutes = kClamp;
    if (minutes < -kClamp) minutes = -kClamp;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(minutes)));
}

std::string HoursText(int32_t minutes) {
    const uint64_t count = static_cast<uint32_t>(minutes);
    char buf[40];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(count) / 60.0,
                                   std::chars_format::fixed, 2);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (MinutesFromHours(text) == minutes) return text;
    // Rounded up to hundredths the value lies 0.2 or 0.4 minutes above the count, or exactly on
    // it; one hundredth more is then 0.6 minutes above, which any rounding of the reader keeps.
    const uint64_t cents = (count * 100 + 59) / 60;
    for (uint64_t c = cents; c <= cents + 1; ++c) {
        char* p = std::to_chars(buf, buf + sizeof buf, c / 100).ptr;
        *p++ = '.';
        *p++ = static_cast<char>('0' + (c % 100) / 10);
        *p++ = static_cast<char>('0' + c % 10);
        text.assign(buf, p);
        if (MinutesFromHours(text) == minutes) break;
    }
    return text;
}

}  // namespace zentrova::schedule
