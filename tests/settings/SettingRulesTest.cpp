#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ports/Profile.h"
#include "settings/SettingRules.h"
#include "settings/Settings.h"

namespace zentrova {
namespace {

// Each rule guards an integer value that the settings are saved with: a misspelt name would
// leave the value unchecked without a word.
TEST(SettingRules, EveryRuleNamesAnIntegerValueOfTheSettings) {
    MemoryProfile saved;
    NoticeSettings notice;
    SaveSettings(saved, BaseSettings{}, notice, SettingsSelection::All, MailSettings{});
    ASSERT_FALSE(NumberRules().empty());
    for (const NumberRule& rule : NumberRules()) {
        EXPECT_TRUE(saved.HasInt(rule.section, rule.name)) << rule.section << "/" << rule.name;
        EXPECT_LE(rule.lowest, rule.highest) << rule.name;
        EXPECT_EQ(FindNumberRule(rule.section, rule.name), &rule) << rule.name;
    }
    EXPECT_EQ(FindNumberRule(kSectionBase, "TempDir"), nullptr);
    EXPECT_EQ(FindNumberRule(kSectionControl, "DailyJobStep"), nullptr);
}

// The defaults pass their own rules: a fresh profile is never one the dialogs would refuse.
TEST(SettingRules, DefaultsPass) {
    MemoryProfile saved;
    NoticeSettings notice;
    SaveSettings(saved, BaseSettings{}, notice, SettingsSelection::All, MailSettings{});
    for (const NumberRule& rule : NumberRules()) {
        EXPECT_EQ(CheckNumber(rule, saved.GetInt(rule.section, rule.name, 0)), std::nullopt)
            << rule.name;
    }
}

TEST(SettingRules, MessagesAreTheDialogsOwn) {
    const NumberRule port = *FindNumberRule(kSectionMail, "SmtpServerPort");
    const struct {
        const NumberRule& rule;
        std::optional<long long> value;
        std::optional<std::string> message;
    } cases[] = {
        {port, std::nullopt, "Please enter a positive integer."},
        {port, 0, std::nullopt},
        {port, 65535, std::nullopt},
        {port, 65536, "Please enter an integer between 0 and 65535."},
        {kDailyHourField, std::nullopt, "Please enter an integer."},
        {kDailyHourField, 23, std::nullopt},
        {kDailyHourField, 24, "Please enter an integer between 0 and 23."},
        {kDailyMinuteField, -1, "Please enter an integer between 0 and 59."},
        {kLeadHoursField, -35791394, std::nullopt},
        {kLeadHoursField, 35791395, "Please enter an integer between -35791394 and 35791394."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckNumber(c.rule, c.value), c.message)
            << c.rule.name << " " << c.value.value_or(-999);
    }
    EXPECT_EQ(FindNumberRule(kSectionNotice, "DayScheduleTime")->highest, 23 * 60 + 59);
}

TEST(SettingRules, WorkFolderMustBeAbsoluteOrEmpty) {
    EXPECT_EQ(CheckPath(kSectionBase, "TempDir", "/home/taro/予定"), std::nullopt);
    EXPECT_EQ(CheckPath(kSectionBase, "TempDir", ""), std::nullopt);
    EXPECT_NE(CheckPath(kSectionBase, "TempDir", "work"), std::nullopt);
    EXPECT_NE(CheckPath(kSectionBase, "TempDir", "./work"), std::nullopt);
    EXPECT_EQ(CheckPath(kSectionBase, "ScheduleFile", "ScdSend.CSV"), std::nullopt);
}

}  // namespace
}  // namespace zentrova
