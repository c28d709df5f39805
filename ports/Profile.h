#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>

namespace zentrova {

// Profile section names, spelled as the stored profile spells them. The settings records own the
// first three; ScheduleControl holds the program's running state (the schedule table's save mark,
// the daily job's times), which layers below the settings write too.
inline constexpr std::string_view kSectionBase = "BaseSet";
inline constexpr std::string_view kSectionMail = "MailComSet";
inline constexpr std::string_view kSectionNotice = "NoticeMathod";
inline constexpr std::string_view kSectionControl = "ScheduleControl";

// The values of ScheduleControl. The integers read as 0 until first written; the two times as
// kControlTimeNever, so that a first start owes the daily job and the weekly digest.
inline constexpr std::string_view kControlBatchDateTime = "BatchDateTime";  // daily job's start
inline constexpr std::string_view kControlWeekScheduleSend = "WeekScheduleSend";  // weekly digest
inline constexpr std::string_view kControlDayScheduleSend = "DayScheduleSend";
inline constexpr std::string_view kControlScheduleDataSave = "ScheduleDataSave";  // 1: table saved
inline constexpr std::string_view kControlDailyJobStep = "DailyJobStep";  // the job's next step
// The notifications started in one clock hour, "%04d/%02d/%02d %02d %d" (the hour, the count),
// so that the hourly limit holds across restarts.
inline constexpr std::string_view kControlHourlySends = "HourlySends";
// 1 once the desktop program's first set-up was complete and start at login was offered.
inline constexpr std::string_view kControlSetupDone = "SetupDone";
inline constexpr std::string_view kControlTimeNever = "1990/01/01 00:00";

// The user's settings store: integer, text and path values by section and name. Text crosses
// this port as CP932, like all domain text; an implementation converts for its own storage. A
// path crosses it as the system's own bytes, untouched both ways: a folder name that CP932
// cannot hold must still reach open().
class Profile {
public:
    virtual ~Profile() = default;
    virtual int32_t GetInt(std::string_view section, std::string_view name, int32_t fallback) = 0;
    virtual std::string GetText(std::string_view section, std::string_view name,
                                std::string_view fallback) = 0;
    virtual void SetInt(std::string_view section, std::string_view name, int32_t value) = 0;
    virtual void SetText(std::string_view section, std::string_view name,
                         std::string_view value) = 0;
    virtual std::string GetPath(std::string_view section, std::string_view name,
                                std::string_view fallback) = 0;
    virtual void SetPath(std::string_view section, std::string_view name,
                         std::string_view value) = 0;
    // The installation's 16 printable ASCII characters that scramble the SMTP password.
    virtual std::string PasswordKey() = 0;
};

// A profile that lives in memory only: tests, and front ends that must not touch the user's.
class MemoryProfile final : public Profile {
public:
    explicit MemoryProfile(std::string passwordKey = "0123456789ABCDEF")
        : key_(std::move(passwordKey)) {}

    int32_t GetInt(std::string_view section, std::string_view name, int32_t fallback) override {
        auto it = ints_.find(Key(section, name));
        return it == ints_.end() ? fallback : it->second;
    }
    std::string GetText(std::string_view section, std::string_view name,
                        std::string_view fallback) override {
        auto it = texts_.find(Key(section, name));
        return it == texts_.end() ? std::string(fallback) : it->second;
    }
    void SetInt(std::string_view section, std::string_view name, int32_t value) override {
        ints_[Key(section, name)] = value;
    }
    void SetText(std::string_view section, std::string_view name, std::string_view value) override {
        texts_[Key(section, name)] = std::string(value);
    }
    // A path and a text share one value by name, as in the stored profile.
    std::string GetPath(std::string_view section, std::string_view name,
                        std::string_view fallback) override {
        return GetText(section, name, fallback);
    }
    void SetPath(std::string_view section, std::string_view name, std::string_view value) override {
        SetText(section, name, value);
    }
    std::string PasswordKey() override { return key_; }

    bool HasInt(std::string_view section, std::string_view name) const {
        return ints_.count(Key(section, name)) != 0;
    }
    bool HasText(std::string_view section, std::string_view name) const {
        return texts_.count(Key(section, name)) != 0;
    }
    bool HasSection(std::string_view section) const {
        std::string prefix = std::string(section) + '/';
        for (const auto& m : {&ints_}) {
            for (const auto& [k, v] : *m)
                if (k.rfind(prefix, 0) == 0) return true;
        }
        for (const auto& [k, v] : texts_)
            if (k.rfind(prefix, 0) == 0) return true;
        return false;
    }

private:
    static std::string Key(std::string_view section, std::string_view name) {
        return std::string(section) + '/' + std::string(name);
    }
    std::string key_;
    std::map<std::string, int32_t> ints_;
    std::map<std::string, std::string> texts_;
};

}  // namespace zentrova
