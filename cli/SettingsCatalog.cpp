/*
 * Turns the settings records and the ScheduleControl section into one flat list of SettingValue,
 * each with section, name and type. RecordValues walks the shared field table, so names and kinds
 * come from one place; ControlValues reads the control values from a Profile; Catalog feeds both
 * with default-constructed records and an empty in-memory profile, so every value carries its
 * default.
 */
#include "cli/SettingsCatalog.h"

#include "settings/SettingFields.h"

namespace zentrova::cli {

std::vector<SettingValue> RecordValues(const MailSettings& mail, const BaseSettings& base,
                                       const NoticeSettings& notice) {
    std::vector<SettingValue> values;
    // field.integer and field.text are member pointers, so record.*field reads that member of the
    // record the walk hands in.
    const auto add = [&](std::string_view section, const auto& field, const auto& record) {
        SettingValue v;
        v.section = section;
        v.name = field.key;
        switch (field.kind) {
            case SettingKind::Integer:
                v.integer = true;
                v.number = record.*field.integer;
                break;
            case SettingKind::Path:
                v.path = true;
                v.text = record.*field.text;
                break;
            case SettingKind::Text:
                v.text = record.*field.text;
                break;
            // The password still gets an entry with its section and name, but its text stays
            // empty.
            case SettingKind::Scrambled:
                break;  // never shown, so never copied
        }
        values.push_back(std::move(v));
    };
    // The walk takes mail, notice, base in that order, not the parameters' order; its order is the
    // profile order of the result.
    ForEachSettingField(mail, notice, base, add);
    return values;
}

std::vector<SettingValue> ControlValues(Profile& profile) {
    const std::string section(kSectionControl);
    // Times are text defaulting to kControlTimeNever, numbers default to 0; the braces follow
    // SettingValue's member order.
    const auto time = [&](std::string_view name) {
        return SettingValue{section, std::string(name), false, 0,
                            profile.GetText(section, name, kControlTimeNever)};
    };
    const auto number = [&](std::string_view name) {
        return SettingValue{section, std::string(name), true, profile.GetInt(section, name, 0), {}};
    };
    return {
        time(kControlBatchDateTime),      time(kControlWeekScheduleSend),
        number(kControlScheduleDataSave), time(kControlDayScheduleSend),
        number(kControlDailyJobStep),     number(kControlSetupDone),
    };
}

std::vector<SettingValue> Catalog() {
    std::vector<SettingValue> all = RecordValues(MailSettings{}, BaseSettings{}, NoticeSettings{});
    MemoryProfile empty;  // every value read with its default
    for (SettingValue& v : ControlValues(empty)) all.push_back(std::move(v));
    return all;
}

}  // namespace zentrova::cli
