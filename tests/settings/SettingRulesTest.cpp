/*
 * Checks the number and path rules that the settings dialogs apply. Every rule must match an
 * integer the settings save, the saved defaults must pass, each refusal must carry the dialog's
 * message, and the work folder path must be absolute or empty.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ports/Profile.h"
#include "settings/SettingRules.h"
#include "settings/Settings.h"
#include "text/Encoding.h"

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
        // FindNumberRule must return the rule object itself, not an equal copy.
        EXPECT_EQ(FindNumberRule(rule.section, rule.name), &rule) << rule.name;
    }
    // These two names have no number rule.
    EXPECT_EQ(FindNumberRule(kSectionBase, "TempDir"), nullptr);
    EXPECT_EQ(FindNumberRule(kSectionControl, "DailyJobStep"), nullptr);
}

// The defaults pass their own rules: a fresh profile is never one the dialogs would refuse.
TEST(SettingRules, DefaultsPass) {
    MemoryProfile saved;
    NoticeSettings notice;
    SaveSettings(saved, BaseSettings{}, notice, SettingsSelection::All, MailSettings{});
    for (const NumberRule& rule : NumberRules()) {
        // A missing integer would read as 0 here, but the first test already proves that every
        // rule's value is saved.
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
        {port, std::nullopt, "正の整数を入力してください。"},
        {port, 0, std::nullopt},
        {port, 65535, std::nullopt},
        {port, 65536, "0 から 65535 までの整数を入力してください。"},
        {kDailyHourField, std::nullopt, "整数を入力してください。"},
        {kDailyHourField, 23, std::nullopt},
        {kDailyHourField, 24, "0 から 23 までの整数を入力してください。"},
        {kDailyMinuteField, -1, "0 から 59 までの整数を入力してください。"},
        {kLeadHoursField, -35791394, std::nullopt},
        {kLeadHoursField, 35791395, "-35791394 から 35791394 までの整数を入力してください。"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> refused = CheckNumber(c.rule, c.value);
        // Messages come in CP932 and are converted to UTF-8 for the comparison. A missing value
        // gets a message that depends on the rule.
        EXPECT_EQ(refused ? std::optional(text::Cp932ToUtf8(*refused)) : std::nullopt, c.message)
            << c.rule.name << " " << c.value.value_or(-999);
    }
    // 23 * 60 + 59 = 1439.
    EXPECT_EQ(FindNumberRule(kSectionNotice, "DayScheduleTime")->highest, 23 * 60 + 59);
}

TEST(SettingRules, WorkFolderMustBeAbsoluteOrEmpty) {
    EXPECT_EQ(CheckPath(kSectionBase, "TempDir", "/home/taro/予定"), std::nullopt);
    EXPECT_EQ(CheckPath(kSectionBase, "TempDir", ""), std::nullopt);
    // Relative paths are refused, with or without a leading ./.
    EXPECT_NE(CheckPath(kSectionBase, "TempDir", "work"), std::nullopt);
    EXPECT_NE(CheckPath(kSectionBase, "TempDir", "./work"), std::nullopt);
    // The schedule file name is not held to the absolute-path rule.
    EXPECT_EQ(CheckPath(kSectionBase, "ScheduleFile", "ScdSend.CSV"), std::nullopt);
}

}  // namespace
}  // namespace zentrova
