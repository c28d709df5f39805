#include "cli/SettingsCatalog.h"

namespace zentrova::cli {
namespace {

// A profile that only records what is written to it.
class RecordingProfile final : public Profile {
public:
    std::vector<SettingValue> values;

    int32_t GetInt(std::string_view, std::string_view, int32_t fallback) override {
        return fallback;
    }
    std::string GetText(std::string_view, std::string_view, std::string_view fallback) override {
        return std::string(fallback);
    }
    void SetInt(std::string_view section, std::string_view name, int32_t value) override {
        values.push_back({std::string(section), std::string(name), true, value, {}});
    }
    void SetText(std::string_view section, std::string_view name, std::string_view value) override {
        values.push_back({std::string(section), std::string(name), false, 0, std::string(value)});
    }
    std::string GetPath(std::string_view, std::string_view, std::string_view fallback) override {
        return std::string(fallback);
    }
    void SetPath(std::string_view section, std::string_view name, std::string_view value) override {
        values.push_back(
            {std::string(section), std::string(name), false, 0, std::string(value), true});
    }
    // Any valid key: the recorded password is never shown.
    std::string PasswordKey() override { return "RecordingOnly..."; }
};

}  // namespace

std::vector<SettingValue> RecordValues(const MailSettings& mail, const BaseSettings& base,
                                       const NoticeSettings& notice) {
    RecordingProfile recorder;
    NoticeSettings copy = notice;
    SaveSettings(recorder, base, copy, SettingsSelection::All, mail);
    return std::move(recorder.values);
}

std::vector<SettingValue> ControlValues(Profile& profile) {
    const std::string section(kSectionControl);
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
        number(kControlDailyJobStep),
    };
}

std::vector<SettingValue> Catalog() {
    std::vector<SettingValue> all = RecordValues(MailSettings{}, BaseSettings{}, NoticeSettings{});
    RecordingProfile defaults;
    for (SettingValue& v : ControlValues(defaults)) all.push_back(std::move(v));
    return all;
}

}  // namespace zentrova::cli
