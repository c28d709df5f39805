#include "schedule/CellForms.h"

#include <algorithm>
#include <string>

#include "text/Literal.h"

namespace zentrova::schedule {
namespace {

// A number is held at this value once it grows past it: far beyond any hour, minute or year,
// and small enough that a held value is written back and read again as itself.
constexpr int kNumberCap = 99999;

// Walks a cell. It only ever moves past whole characters (an ASCII byte, which is never a lead
// byte, or a double-byte literal matched where a character begins), so it stands on a character
// boundary throughout and never takes the trail byte of a double-byte character for ASCII.
class Cursor {
public:
    explicit Cursor(std::string_view s) : s_(s) {}

    bool AtEnd() const { return i_ == s_.size(); }
    std::string_view Rest() const { return s_.substr(i_); }

    // ASCII blanks and the ideographic space; true when any was skipped.
    bool SkipBlanks() {
        const std::size_t from = i_;
        for (;;) {
            if (!AtEnd() && (s_[i_] == ' ' || s_[i_] == '\t')) {
                ++i_;
            } else if (!Take("　"_sj)) {
                break;
            }
        }
        return i_ != from;
    }

    bool Take(std::string_view literal) {
        if (s_.substr(i_, literal.size()) != literal) return false;
        i_ += literal.size();
        return true;
    }

    bool Take(char c) {
        if (AtEnd() || s_[i_] != c) return false;
        ++i_;
        return true;
    }

    // ASCII letters in either case.
    bool TakeWord(std::string_view upper) {
        if (s_.size() - i_ < upper.size()) return false;
        for (std::size_t k = 0; k < upper.size(); ++k) {
            char c = s_[i_ + k];
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            if (c != upper[k]) return false;
        }
        i_ += upper.size();
        return true;
    }

    // A run of decimal digits, full-width ones too where wide; nothing without a digit.
    // *digits gets the run's length in digits.
    std::optional<int> Number(bool wide, int* digits = nullptr) {
        int value = 0;
        int count = 0;
        for (int d; (d = Digit(wide)) >= 0; ++count) {
            if (value < kNumberCap) value = std::min(value * 10 + d, kNumberCap);
        }
        if (digits) *digits = count;
        if (count == 0) return std::nullopt;
        return value;
    }

private:
    // The value of the digit here, which is then passed; -1 when no digit stands here.
    int Digit(bool wide) {
        if (AtEnd()) return -1;
        if (s_[i_] >= '0' && s_[i_] <= '9') return s_[i_++] - '0';
        if (!wide) return -1;
        // The full-width digits share their lead byte and run on in their trail byte.
        const std::string& zero = "０"_sj;
        const std::string& nine = "９"_sj;
        if (s_.size() - i_ < 2 || s_[i_] != zero[0]) return -1;
        const auto trail = static_cast<unsigned char>(s_[i_ + 1]);
        if (trail < static_cast<unsigned char>(zero[1]) ||
            trail > static_cast<unsigned char>(nine[1]))
            return -1;
        i_ += 2;
        return trail - static_cast<unsigned char>(zero[1]);
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

enum class Half { None, Am, Pm };

Half TakeHalf(Cursor& c) {
    if (c.Take("午前"_sj) || c.TakeWord("AM")) return Half::Am;
    if (c.Take("午後"_sj) || c.TakeWord("PM")) return Half::Pm;
    return Half::None;
}

bool TakeColon(Cursor& c) { return c.Take(':') || c.Take("："_sj); }

// Seconds are shown by some formats but not kept; they must still be seconds.
bool TakeSeconds(Cursor& c) {
    c.SkipBlanks();
    const std::optional<int> second = c.Number(true);
    return second && *second <= 59;
}

// hour:minute[:second], or hour時[minute分[second秒]], blanks allowed between the parts.
std::optional<TimeOfDay> TakeClock(Cursor& c) {
    const std::optional<int> hour = c.Number(true);
    if (!hour) return std::nullopt;
    TimeOfDay t{*hour, 0};
    c.SkipBlanks();
    if (TakeColon(c)) {
        c.SkipBlanks();
        const std::optional<int> minute = c.Number(true);
        if (!minute) return std::nullopt;
        t.minute = *minute;
        c.SkipBlanks();
        if (TakeColon(c) && !TakeSeconds(c)) return std::nullopt;
        return t;
    }
    if (!c.Take("時"_sj)) return std::nullopt;
    c.SkipBlanks();
    if (const std::optional<int> minute = c.Number(true)) {
        c.SkipBlanks();
        if (!c.Take("分"_sj)) return std::nullopt;
        t.minute = *minute;
        Cursor rest = c;
        if (TakeSeconds(rest)) {
            rest.SkipBlanks();
            if (rest.Take("秒"_sj)) c = rest;
        }
    }
    return t;
}

}  // namespace

TimeCell ReadTimeCell(std::string_view cell) {
    Cursor c(cell);
    c.SkipBlanks();
    if (c.AtEnd()) return {};
    TimeCell result{CellRead::Unreadable, {}};
    Half half = TakeHalf(c);
    c.SkipBlanks();
    const std::optional<TimeOfDay> clock = TakeClock(c);
    c.SkipBlanks();
    if (half == Half::None) {
        half = TakeHalf(c);
        c.SkipBlanks();
    }
    if (!clock || !c.AtEnd()) return result;
    TimeOfDay t = *clock;
    if (half != Half::None) {
        // 午後0時 is noon and 12:30 AM half past midnight: the hour counts from 0 or 12.
        if (t.hour > 12 || t.minute > 59) return result;
        t.hour = t.hour % 12 + (half == Half::Pm ? 12 : 0);
    }
    result.read = CellRead::Read;
    result.time = t;
    return result;
}

DateCell ReadDateCell(std::string_view cell) {
    Cursor c(cell);
    c.SkipBlanks();
    if (c.AtEnd()) return {};
    DateCell result;
    result.read = CellRead::Unreadable;
    // Year first, with all four digits: 01/05/2027 could be either day-month or month-day, and
    // a two-digit year either century.
    int digits = 0;
    const std::optional<int> year = c.Number(false, &digits);
    if (!year || digits != 4) return result;
    const char separator = c.Take('/') ? '/' : c.Take('-') ? '-' : '\0';
    if (separator == '\0') return result;
    // The ISO form is 2027-01-05 exactly; the slash form takes one-digit months and days.
    const auto part = [&](std::optional<int>& value) {
        value = c.Number(false, &digits);
        return value && (separator == '-' ? digits == 2 : digits <= 2);
    };
    std::optional<int> month;
    std::optional<int> day;
    if (!part(month) || !c.Take(separator) || !part(day)) return result;
    const bool blank = c.SkipBlanks();
    if (!c.AtEnd()) {
        if (!blank && !(separator == '-' && c.Take('T'))) return result;
        const TimeCell time = ReadTimeCell(c.Rest());
        if (time.read != CellRead::Read) return result;
        result.time = time.time;
    }
    result.read = CellRead::Read;
    result.year = *year;
    result.month = *month;
    result.day = *day;
    return result;
}

}  // namespace zentrova::schedule
