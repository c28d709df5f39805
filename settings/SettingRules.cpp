/*
 * Holds each stored number setting's allowed range as a table and checks entered values against
 * it. FindNumberRule scans the table by section and key, returning null for texts, paths and
 * unlisted numbers. CheckNumber turns a missing value, or one outside the inclusive range, into a
 * CP932 message, and returns nothing when the value fits. CheckPath rejects only a non-empty
 * working-folder path that does not start with "/".
 */
#include "settings/SettingRules.h"

#include <array>

#include "ports/Profile.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

// These serve as the open end of ranges with no limit of their own, such as MailRetryHours upward.
constexpr int32_t kIntMax = INT32_MAX;
constexpr int32_t kIntMin = INT32_MIN;

// The switches are check boxes and radio buttons: a dialog stores nothing else. The numbers are
// the dialogs' number fields; a value entered in parts is bounded by its parts.
constexpr std::array kRules = {
    NumberRule{kSectionMail, "UseSmtpServer", false, 0, 1},
    NumberRule{kSectionMail, "Attestation", false, 0, 1},
    NumberRule{kSectionMail, "SmtpServerPort", false, 0, 65535},  // 0: the standard port
    NumberRule{kSectionBase, "PastDataCancel", false, 0, 1},
    NumberRule{kSectionBase, "DataAutoRead", false, 0, 1},
    NumberRule{kSectionBase, "AutoStart", false, 0, 2},
    NumberRule{kSectionBase, "TempFileDelete", false, 0, 1},
    NumberRule{kSectionBase, "MailRetryHours", false, 0, kIntMax},  // 0: no retries
    NumberRule{kSectionBase, "LogKeepDays", false, 1, kIntMax},
    NumberRule{kSectionBase, "SourcePollMinutes", false, 1, 24 * 60},  // at least once a day
    NumberRule{kSectionBase, "DesktopNotify", false, 0, 1},
    NumberRule{kSectionBase, "StartAtLogin", false, 0, 1},
    NumberRule{kSectionNotice, "SubAddSchedule", false, 0, 1},
    NumberRule{kSectionNotice, "BodyAddSchedule", false, 0, 1},
    NumberRule{kSectionNotice, "DayScheduleTime", true,
               kDailyHourField.lowest * 60 + kDailyMinuteField.lowest,
               kDailyHourField.highest * 60 + kDailyMinuteField.highest},
    NumberRule{kSectionNotice, "SendJustTime", false, 0, 1},
    NumberRule{kSectionNotice, "SendSchDay", false, 0, 1},
    NumberRule{kSectionNotice, "SendDayBefore", false, 0, 1},
    NumberRule{kSectionNotice, "SendSetDay", false, 0, 1},
    NumberRule{kSectionNotice, "SendSetTime", false, 0, 1},
    NumberRule{kSectionNotice, "SendSetDayCount", true, kIntMin, kIntMax},
    NumberRule{kSectionNotice, "SendSetTimeCount", true, kLeadHoursField.lowest * 60,
               kLeadHoursField.highest * 60},
    NumberRule{kSectionNotice, "SendNextWeekSchedule", false, 0, 1},
    NumberRule{kSectionNotice, "WeekScheduleSendDay", false, 0, 6},
    NumberRule{kSectionNotice, "SendNowDaySchedule", false, 0, 1},
};

}  // namespace

// Matching is exact and case-sensitive on both section and key; the first matching row is
// returned.
const NumberRule* FindNumberRule(std::string_view section, std::string_view name) {
    for (const NumberRule& rule : kRules) {
        if (rule.section == section && rule.name == name) return &rule;
    }
    return nullptr;
}

// The span views the constant table, so it stays valid for the whole program.
std::span<const NumberRule> NumberRules() { return kRules; }

// An empty value means the input was not an integer, and the message follows allowSign. Bounds are
// inclusive and compared as long long: for SmtpServerPort, 65535 passes and 65536 fails.
std::optional<std::string> CheckNumber(const NumberRule& rule, std::optional<long long> value) {
    if (!value) {
        return rule.allowSign ? "整数を入力してください。"_sj : "正の整数を入力してください。"_sj;
    }
    if (*value < rule.lowest || *value > rule.highest) {
        return text::Format("%d から %d までの整数を入力してください。"_sjf, rule.lowest,
                            rule.highest);
    }
    return std::nullopt;
}

std::optional<std::string> CheckPath(std::string_view section, std::string_view name,
                                     std::string_view path) {
    // An empty TempDir passes, and a relative one such as "tmp" fails. Every other section and key
    // always passes.
    if (section == kSectionBase && name == "TempDir" && !path.empty() && path.front() != '/') {
        return "作業用フォルダは使用出来ません。"_sj;
    }
    return std::nullopt;
}

}  // namespace zentrova
