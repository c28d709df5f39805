#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the schedule file reader and writer share: the header, the field limit and the way a
// body is cut into its pieces.
namespace zentrova::schedule {

// A field value holds at most this many bytes (the line buffer of the original format less its
// terminator); longer values are cut on a character boundary.
inline constexpr std::size_t kFieldLimit = 28927;

// The text that marks the header line, and the header line the writer produces (CP932).
const std::string& HeaderKey();
const std::string& HeaderLine();

// An integer field: leading blanks skipped, an optional sign, decimal digits, anything after
// them ignored; 0 without digits. Values beyond 32 bits saturate.
int32_t ParseInteger(std::string_view field);

// The hours field ("前時間") as minutes: a decimal number (optional fraction and exponent)
// times 60, truncated toward zero and wrapped modulo 2^32, so that the writer's unsigned form
// of a negative count reads back as that count. Absurd magnitudes are clamped first.
int32_t MinutesFromHours(std::string_view field);

// The hours text the writer gives a minute count: the count read as unsigned, divided by 60,
// with two decimals ("1.50"); where that would not read back as the same count (2 minutes is
// 0.0333 hours, which "0.03" loses), the two-decimal value rounded up instead.
std::string HoursText(int32_t minutes);

}  // namespace zentrova::schedule
