#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/Profile.h"
#include "settings/Settings.h"

// Every value of the profile that the command line can show and set, with its type. The names
// and types come from the settings' field table (settings/SettingFields.h), so it stays the only
// one; the ScheduleControl values, which no record holds, are added here.
namespace zentrova::cli {

struct SettingValue {
    std::string section;
    std::string name;
    bool integer = false;
    int32_t number = 0;
    std::string text;   // CP932, or the system's bytes for a path
    bool path = false;  // a file-system path: shown and stored without conversion
};

// The values in profile order, with the values of the given records (the password's text left
// empty: it is never shown).
std::vector<SettingValue> RecordValues(const MailSettings& mail, const BaseSettings& base,
                                       const NoticeSettings& notice);

// The ScheduleControl values as stored (each read with its default).
std::vector<SettingValue> ControlValues(Profile& profile);

// All values with their defaults: the catalog of names and types.
std::vector<SettingValue> Catalog();

inline bool IsPassword(const SettingValue& v) {
    return v.section == kSectionMail && v.name == "SmtpPass";
}

}  // namespace zentrova::cli
