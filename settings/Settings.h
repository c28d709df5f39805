#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/Profile.h"
#include "ports/SecretStore.h"
#include "text/Literal.h"

namespace zentrova {

// The sender and the SMTP account (section MailComSet). Texts are CP932, TlsCaFile is a
// native path.
struct MailSettings {
    std::string Name;
    std::string FromAddress;
    int32_t UseSmtpServer = 1;
    int32_t Attestation = 0;
    std::string SmtpServer;
    int32_t SmtpServerPort = 25;
    std::string SmtpUser;
    std::string SmtpPass;  // plain in memory, scrambled in the profile
    // Trust for a server whose certificate the system store does not vouch for, needed only
    // when credentials are sent: the SHA-256 fingerprint of its certificate (hex, ":" allowed)
    // and a CA certificate file. Empty: the system store alone.
    std::string TlsFingerprint;
    std::string TlsCaFile;
};

// Schedule file, work folder, start mode and file handling (section BaseSet). ScheduleFile and
// TempDir are native paths (UTF-8 here), not CP932 text.
struct BaseSettings {
    std::string ScheduleFile;
    int32_t PastDataCancel = 1;
    int32_t DataAutoRead = 0;
    std::string TempDir;
    int32_t AutoStart = 2;
    int32_t TempFileDelete = 1;
    // Hours within which a mail the server did not take is tried again; 0: never retried.
    int32_t MailRetryHours = 12;
    // Weeks ahead of today up to which an iCalendar file's recurring events become entries;
    // the daily job's re-read moves the horizon on.
    int32_t IcsHorizonWeeks = 8;
    // Minutes between two syncs of the calendar sources while notification runs.
    int32_t SourcePollMinutes = 15;
    // Days for which the daily operation log files in the work folder are kept.
    int32_t LogKeepDays = 30;
    // Desktop notifications when a mail fails or waits and when a re-read dropped rows (1: on).
    int32_t DesktopNotify = 1;
    // The desktop starts the program in the background at login (1: on): the autostart entry
    // (app/AutostartEntry.h) follows this value wherever it is set.
    int32_t StartAtLogin = 0;
};

// Recipients, subject and body options, daily time, global methods, digests (NoticeMathod).
struct NoticeSettings {
    std::string ToAddress;
    std::string CcAddress;
    std::string BccAddress;
    int32_t SubAddSchedule = 1;
    int32_t BodyAddSchedule = 0;
    int32_t DayScheduleTime = 540;
    int32_t SendJustTime = 0;
    int32_t SendSchDay = 0;
    int32_t SendDayBefore = 0;
    int32_t SendSetDay = 0;
    int32_t SendSetTime = 0;
    uint16_t NoticeMethods = 0;  // MethodBits derived from the five switches, not stored
    int32_t SendSetDayCount = 1;
    int32_t SendSetTimeCount = 120;
    int32_t SendNextWeekSchedule = 0;
    int32_t WeekScheduleSendDay = 5;
    std::string AddMailToAddress;
    std::string SubjectHed = "[予定]"_sj;
    int32_t SendNowDaySchedule = 0;
    std::string DaySendMailToAddress;
};

// What SaveSettings writes after a settings dialog was confirmed: BaseSet (the basic settings
// dialog), MailComSet (the communication settings dialog) or both (the notice-method dialog);
// NoticeMathod goes with each.
enum class SettingsSelection { Base, Mail, All };
constexpr bool SavesBase(SettingsSelection s) { return s != SettingsSelection::Mail; }
constexpr bool SavesMail(SettingsSelection s) { return s != SettingsSelection::Base; }

// Where the SMTP password is kept. The desktop's keyring holds it whenever one answers; only
// where none does is it kept in the profile, scrambled. A profile that was written without a
// keyring holds the newer value, so the first start that finds a keyring moves it there.
struct PasswordStorage {
    SecretStore* keyring = nullptr;  // none: the profile alone
    // False for a reader that does not hold the single-instance guard: it must not rewrite the
    // profile under a running copy, so a scrambled value is read where it is and left there.
    bool moveToKeyring = true;
};

// Where the password was found or put, for the log (never the password itself).
struct PasswordPlace {
    enum Where { Profile, Keyring };
    Where where = Profile;
    bool moved = false;        // the profile's scrambled value has just moved into the keyring
    std::string keyringError;  // UTF-8: why the keyring did not answer; empty when it did
};

// The keyring's name for the SMTP password: service "smtp", the account name SmtpUser.
SecretKey SmtpPasswordKey(const MailSettings& mail);

// Loads the three records; a missing value takes the record's default. defaultFolder (native)
// stands in for an empty TempDir, and defaultFolder + "/ScdSend.CSV" for an empty ScheduleFile
// (left empty when that path would be too long). Without a usable password key (IsPasswordKey)
// a scrambled password loads as empty, since it cannot be unscrambled.
PasswordPlace LoadSettings(Profile& profile, const std::string& defaultFolder, MailSettings& mail,
                           NoticeSettings& notice, BaseSettings& base,
                           const PasswordStorage& storage = {});

// LoadSettings' keyring step alone, for a program that loads the rest without a keyring and asks
// it later: mail is the record so loaded, untouched since (SmtpPass the profile's value).
PasswordPlace TakeSmtpPassword(Profile& profile, MailSettings& mail,
                               const PasswordStorage& storage);

// Writes the sections of the selection, then recomputes notice.NoticeMethods. The password goes
// into the keyring when one answers (an empty one removes the keyring's item) and the profile's
// SmtpPass is then left empty; otherwise it is scrambled into the profile. Without a usable
// password key the stored SmtpPass is left as it is rather than replaced by something no key can
// read back.
PasswordPlace SaveSettings(Profile& profile, const BaseSettings& base, NoticeSettings& notice,
                           SettingsSelection selection, const MailSettings& mail,
                           SecretStore* keyring = nullptr);

// Stores mail.SmtpPass alone, where SaveSettings puts it (mail.SmtpUser names its account).
// Nothing when it can be stored nowhere: no keyring answers and the profile has no usable key.
[[nodiscard]] std::optional<PasswordPlace> SavePassword(Profile& profile, const MailSettings& mail,
                                                        SecretStore* keyring);

// The five switches as method bits (1, 2, 4, 32, 64); a switch other than 1 adds nothing.
uint16_t ComputeNoticeMethods(const NoticeSettings& notice);

// True for a password key the scrambler accepts: exactly 16 printable ASCII characters.
bool IsPasswordKey(std::string_view key);

// The stored form of SmtpPass: 128 upper-case hexadecimal digits. The first 64 bytes of the
// password are scrambled with the key's characters followed by one zero byte, in a cycle.
std::string ScramblePassword(std::string_view plain, std::string_view key16);
// The inverse: at most 64 bytes, up to the first zero byte. Any text is accepted; digits that are
// not hexadecimal give whatever the digit rule makes of them, missing pairs give zero bytes.
std::string UnscramblePassword(std::string_view stored, std::string_view key16);

}  // namespace zentrova
