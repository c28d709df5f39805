#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ports/Profile.h"
#include "settings/Settings.h"

// Every stored setting, once: its section and key in the profile, how it is kept, and the member
// of the record that holds it. LoadSettings and SaveSettings read and write by it, the command
// line's `config` lists it and the settings tests check it against rows of their own, so a value
// added here without a test row fails a test. The range of a number is the dialogs' rule,
// FindNumberRule(section, key) in settings/SettingRules.h, where it has one. The defaults are the
// records' own member initialisers, so each default is written down once.
namespace zentrova {

// How a value is kept in the profile.
enum class SettingKind {
    Integer,
    Text,       // CP932 domain text
    Path,       // a file-system path: the system's own bytes, never CP932
    Scrambled,  // CP932 text stored through ScramblePassword
};

// One stored value of Record: integer is set for an Integer, text for the other kinds.
template <class Record>
struct SettingField {
    std::string_view key;
    SettingKind kind;
    int32_t Record::*integer = nullptr;
    std::string Record::*text = nullptr;
};

// The values of one record and the section that holds them, in the order in which they are read
// and written.
template <class Record, std::size_t N>
struct SettingSection {
    std::string_view section;
    std::array<SettingField<Record>, N> fields;
};
// Spelt out because clang 14 deduces no aggregate's template arguments by itself.
template <class Record, std::size_t N>
SettingSection(std::string_view, std::array<SettingField<Record>, N>) -> SettingSection<Record, N>;

namespace settings {

template <class Record>
constexpr SettingField<Record> Int(std::string_view key, int32_t Record::*member) {
    return {key, SettingKind::Integer, member, nullptr};
}
template <class Record>
constexpr SettingField<Record> Text(std::string_view key, std::string Record::*member) {
    return {key, SettingKind::Text, nullptr, member};
}
template <class Record>
constexpr SettingField<Record> Path(std::string_view key, std::string Record::*member) {
    return {key, SettingKind::Path, nullptr, member};
}
template <class Record>
constexpr SettingField<Record> Secret(std::string_view key, std::string Record::*member) {
    return {key, SettingKind::Scrambled, nullptr, member};
}

}  // namespace settings

inline constexpr std::string_view kPasswordKey = "SmtpPass";

inline constexpr SettingSection kBaseFields{
    kSectionBase,
    std::array{
        settings::Path("ScheduleFile", &BaseSettings::ScheduleFile),
        settings::Int("PastDataCancel", &BaseSettings::PastDataCancel),
        settings::Int("DataAutoRead", &BaseSettings::DataAutoRead),
        settings::Path("TempDir", &BaseSettings::TempDir),
        settings::Int("AutoStart", &BaseSettings::AutoStart),
        settings::Int("TempFileDelete", &BaseSettings::TempFileDelete),
        settings::Int("MailRetryHours", &BaseSettings::MailRetryHours),
        settings::Int("IcsHorizonWeeks", &BaseSettings::IcsHorizonWeeks),
        settings::Int("SourcePollMinutes", &BaseSettings::SourcePollMinutes),
        settings::Int("LogKeepDays", &BaseSettings::LogKeepDays),
        settings::Int("DesktopNotify", &BaseSettings::DesktopNotify),
        settings::Int("StartAtLogin", &BaseSettings::StartAtLogin),
    },
};

inline constexpr SettingSection kMailFields{
    kSectionMail,
    std::array{
        settings::Text("Name", &MailSettings::Name),
        settings::Text("FromAddress", &MailSettings::FromAddress),
        settings::Int("UseSmtpServer", &MailSettings::UseSmtpServer),
        settings::Int("Attestation", &MailSettings::Attestation),
        settings::Text("SmtpServer", &MailSettings::SmtpServer),
        settings::Int("SmtpServerPort", &MailSettings::SmtpServerPort),
        settings::Text("SmtpUser", &MailSettings::SmtpUser),
        settings::Secret(kPasswordKey, &MailSettings::SmtpPass),
        settings::Text("TlsFingerprint", &MailSettings::TlsFingerprint),
        settings::Path("TlsCaFile", &MailSettings::TlsCaFile),
    },
};

// NoticeMethods is derived from the five switches and not stored.
inline constexpr SettingSection kNoticeFields{
    kSectionNotice,
    std::array{
        settings::Text("ToAddress", &NoticeSettings::ToAddress),
        settings::Text("CcAddress", &NoticeSettings::CcAddress),
        settings::Text("BccAddress", &NoticeSettings::BccAddress),
        settings::Int("SubAddSchedule", &NoticeSettings::SubAddSchedule),
        settings::Int("BodyAddSchedule", &NoticeSettings::BodyAddSchedule),
        settings::Int("DayScheduleTime", &NoticeSettings::DayScheduleTime),
        settings::Int("SendJustTime", &NoticeSettings::SendJustTime),
        settings::Int("SendSchDay", &NoticeSettings::SendSchDay),
        settings::Int("SendDayBefore", &NoticeSettings::SendDayBefore),
        settings::Int("SendSetDay", &NoticeSettings::SendSetDay),
        settings::Int("SendSetTime", &NoticeSettings::SendSetTime),
        settings::Int("SendSetDayCount", &NoticeSettings::SendSetDayCount),
        settings::Int("SendSetTimeCount", &NoticeSettings::SendSetTimeCount),
        settings::Int("SendNextWeekSchedule", &NoticeSettings::SendNextWeekSchedule),
        settings::Int("WeekScheduleSendDay", &NoticeSettings::WeekScheduleSendDay),
        settings::Text("AddMailToAddress", &NoticeSettings::AddMailToAddress),
        settings::Text("SubjectHed", &NoticeSettings::SubjectHed),
        settings::Int("SendNowDaySchedule", &NoticeSettings::SendNowDaySchedule),
        settings::Text("DaySendMailToAddress", &NoticeSettings::DaySendMailToAddress),
    },
};

// Every setting with the record that holds it, in the order in which SaveSettings writes the
// sections (BaseSet, MailComSet, NoticeMathod): visit(section, field, record), with field a
// SettingField of that record's type. The records may be const or not.
template <class Mail, class Notice, class Base, class Visit>
void ForEachSettingField(Mail& mail, Notice& notice, Base& base, Visit&& visit) {
    for (const auto& f : kBaseFields.fields) visit(kBaseFields.section, f, base);
    for (const auto& f : kMailFields.fields) visit(kMailFields.section, f, mail);
    for (const auto& f : kNoticeFields.fields) visit(kNoticeFields.section, f, notice);
}

}  // namespace zentrova
