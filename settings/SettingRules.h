#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ports/Profile.h"

// What the settings dialogs accept, as one table: the dialogs check their fields with it and
// `zentrova-cli config set` checks a value with it, so both refuse the same values with the same
// message. A value without a rule takes anything of its type (texts, the ScheduleControl
// values), as the profile itself does.
namespace zentrova {

struct NumberRule {
    std::string_view section;  // the profile value the rule guards; a field of a dialog that
    std::string_view name;     // holds part of a value (the daily time's hour) names it too
    bool allowSign;            // the field takes a sign; else it asks for a positive integer
    int32_t lowest;
    int32_t highest;
};

// The dialog fields that hold part of a value: the daily job's time is entered as hour and
// minute, the lead time of SendSetTime in whole hours (stored in minutes: a larger count would
// not fit once multiplied).
inline constexpr NumberRule kDailyHourField{kSectionNotice, "DayScheduleTime", true, 0, 23};
inline constexpr NumberRule kDailyMinuteField{kSectionNotice, "DayScheduleTime", true, 0, 59};
inline constexpr NumberRule kLeadHoursField{kSectionNotice, "SendSetTimeCount", true,
                                            -(INT32_MAX / 60), INT32_MAX / 60};

// The rule for a profile value, or nullptr when the value has none.
const NumberRule* FindNumberRule(std::string_view section, std::string_view name);
// Every rule for a profile value.
std::span<const NumberRule> NumberRules();

// The message (CP932) the dialogs show for a number field: nothing when the value passes; value
// is nothing when the field holds no number at all. The messages are the number fields' stock
// ones as a Japanese desktop words them: "整数を入力してください。" (or "正の整数を入力して
// ください。" for a field without sign), "%1 から %2 までの整数を入力してください。" with the
// rule's bounds.
std::optional<std::string> CheckNumber(const NumberRule& rule, std::optional<long long> value);

// The message (CP932) for a path value that the dialogs refuse, or nothing. The work folder must
// be an absolute path (empty means the default folder): a relative one would name another folder
// for the desktop program and for a service started elsewhere. Its message is the folder
// picker's.
std::optional<std::string> CheckPath(std::string_view section, std::string_view name,
                                     std::string_view path);

}  // namespace zentrova
