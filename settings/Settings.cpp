#include "settings/Settings.h"

#include <array>
#include <optional>

#include "os/Paths.h"
#include "ports/MethodBits.h"
#include "ports/Profile.h"

namespace zentrova {

namespace {

// How a text value is kept in the profile.
enum class Stored {
    Text,       // CP932 domain text
    Path,       // a file-system path: the system's own bytes, never CP932
    Scrambled,  // CP932 text stored through ScramblePassword
};

// One stored value of a record: its name in the profile and the member that holds it. The
// defaults are the records' own member initialisers, so each default is written down once.
template <class Record>
struct Field {
    std::string_view name;
    int32_t Record::*integer = nullptr;
    std::string Record::*text = nullptr;
    Stored stored = Stored::Text;
};

template <class Record>
constexpr Field<Record> Int(std::string_view name, int32_t Record::*member) {
    return {name, member, nullptr, Stored::Text};
}
template <class Record>
constexpr Field<Record> Text(std::string_view name, std::string Record::*member) {
    return {name, nullptr, member, Stored::Text};
}
template <class Record>
constexpr Field<Record> Path(std::string_view name, std::string Record::*member) {
    return {name, nullptr, member, Stored::Path};
}
template <class Record>
constexpr Field<Record> Secret(std::string_view name, std::string Record::*member) {
    return {name, nullptr, member, Stored::Scrambled};
}

// The tables list the values in the order in which they are read and written.
constexpr std::array kBaseFields{
    Path("ScheduleFile", &BaseSettings::ScheduleFile),
    Int("PastDataCancel", &BaseSettings::PastDataCancel),
    Int("DataAutoRead", &BaseSettings::DataAutoRead),
    Path("TempDir", &BaseSettings::TempDir),
    Int("AutoStart", &BaseSettings::AutoStart),
    Int("TempFileDelete", &BaseSettings::TempFileDelete),
    Int("MailRetryHours", &BaseSettings::MailRetryHours),
    Int("IcsHorizonWeeks", &BaseSettings::IcsHorizonWeeks),
    Int("LogKeepDays", &BaseSettings::LogKeepDays),
    Int("DesktopNotify", &BaseSettings::DesktopNotify),
};

constexpr std::string_view kPasswordName = "SmtpPass";

constexpr std::array kMailFields{
    Text("Name", &MailSettings::Name),
    Text("FromAddress", &MailSettings::FromAddress),
    Int("UseSmtpServer", &MailSettings::UseSmtpServer),
    Int("Attestation", &MailSettings::Attestation),
    Text("SmtpServer", &MailSettings::SmtpServer),
    Int("SmtpServerPort", &MailSettings::SmtpServerPort),
    Text("SmtpUser", &MailSettings::SmtpUser),
    Secret(kPasswordName, &MailSettings::SmtpPass),
    Text("TlsFingerprint", &MailSettings::TlsFingerprint),
    Path("TlsCaFile", &MailSettings::TlsCaFile),
};

constexpr std::array kNoticeFields{
    Text("ToAddress", &NoticeSettings::ToAddress),
    Text("CcAddress", &NoticeSettings::CcAddress),
    Text("BccAddress", &NoticeSettings::BccAddress),
    Int("SubAddSchedule", &NoticeSettings::SubAddSchedule),
    Int("BodyAddSchedule", &NoticeSettings::BodyAddSchedule),
    Int("DayScheduleTime", &NoticeSettings::DayScheduleTime),
    Int("SendJustTime", &NoticeSettings::SendJustTime),
    Int("SendSchDay", &NoticeSettings::SendSchDay),
    Int("SendDayBefore", &NoticeSettings::SendDayBefore),
    Int("SendSetDay", &NoticeSettings::SendSetDay),
    Int("SendSetTime", &NoticeSettings::SendSetTime),
    Int("SendSetDayCount", &NoticeSettings::SendSetDayCount),
    Int("SendSetTimeCount", &NoticeSettings::SendSetTimeCount),
    Int("SendNextWeekSchedule", &NoticeSettings::SendNextWeekSchedule),
    Int("WeekScheduleSendDay", &NoticeSettings::WeekScheduleSendDay),
    Text("AddMailToAddress", &NoticeSettings::AddMailToAddress),
    Text("SubjectHed", &NoticeSettings::SubjectHed),
    Int("SendNowDaySchedule", &NoticeSettings::SendNowDaySchedule),
    Text("DaySendMailToAddress", &NoticeSettings::DaySendMailToAddress),
};

// The password key is asked for only when a scrambled value is read or written, so a save that
// does not touch MailComSet never needs it.
class LazyKey {
public:
    explicit LazyKey(Profile& profile) : profile_(profile) {}
    const std::string* Get() {
        if (!asked_) {
            key_ = profile_.PasswordKey();
            asked_ = true;
        }
        return IsPasswordKey(key_) ? &key_ : nullptr;
    }

private:
    Profile& profile_;
    std::string key_;
    bool asked_ = false;
};

template <class Record, std::size_t N>
void ReadSection(Profile& profile, std::string_view section,
                 const std::array<Field<Record>, N>& fields, Record& record, LazyKey& key) {
    const Record defaults{};
    for (const Field<Record>& f : fields) {
        if (f.integer) {
            record.*f.integer = profile.GetInt(section, f.name, defaults.*f.integer);
        } else if (f.stored == Stored::Scrambled) {
            std::string stored = profile.GetText(section, f.name, "");
            const std::string* k = key.Get();
            record.*f.text = k ? UnscramblePassword(stored, *k) : std::string();
        } else if (f.stored == Stored::Path) {
            record.*f.text = profile.GetPath(section, f.name, defaults.*f.text);
        } else {
            record.*f.text = profile.GetText(section, f.name, defaults.*f.text);
        }
    }
}

// secretsInKeyring: the keyring has just taken the record's secrets, so the profile keeps none.
template <class Record, std::size_t N>
void WriteSection(Profile& profile, std::string_view section,
                  const std::array<Field<Record>, N>& fields, const Record& record, LazyKey& key,
                  bool secretsInKeyring = false) {
    for (const Field<Record>& f : fields) {
        if (f.integer) {
            profile.SetInt(section, f.name, record.*f.integer);
        } else if (f.stored == Stored::Scrambled) {
            if (secretsInKeyring) {
                profile.SetText(section, f.name, "");
            } else if (const std::string* k = key.Get()) {
                profile.SetText(section, f.name, ScramblePassword(record.*f.text, *k));
            }
        } else if (f.stored == Stored::Path) {
            profile.SetPath(section, f.name, record.*f.text);
        } else {
            profile.SetText(section, f.name, record.*f.text);
        }
    }
}

constexpr std::size_t kPasswordBytes = 64;

// What a keyring browser shows for the item: the program, and whose password it is.
std::string SmtpPasswordLabel(const MailSettings& mail) {
    return "Zentrova: SMTP password for " + mail.SmtpUser + " on " + mail.SmtpServer;
}

// The keyring's answer for the loaded record, whose SmtpPass holds the profile's value. A
// scrambled value in the profile was written where no keyring answered, so it is the newer one
// and moves into the keyring rather than being overruled by it.
PasswordPlace TakePasswordFromKeyring(Profile& profile, MailSettings& mail,
                                      const PasswordStorage& storage, LazyKey& key) {
    PasswordPlace place;
    if (!storage.keyring) return place;
    const SecretKey name = SmtpPasswordKey(mail);
    const bool inProfile = !profile.GetText(kSectionMail, kPasswordName, "").empty();
    if (inProfile && key.Get()) {
        if (!storage.moveToKeyring) return place;
        const SecretResult r =
            mail.SmtpPass.empty()
                ? storage.keyring->Clear(name)
                : storage.keyring->Store(name, SmtpPasswordLabel(mail), mail.SmtpPass);
        if (!r.Answered()) {
            place.keyringError = r.error;
            return place;
        }
        profile.SetText(kSectionMail, kPasswordName, "");
        place.where = PasswordPlace::Keyring;
        place.moved = true;
        return place;
    }
    const SecretResult r = storage.keyring->Lookup(name);
    if (!r.Answered()) {
        place.keyringError = r.error;
        return place;
    }
    mail.SmtpPass = r.state == SecretResult::State::Done ? r.secret : std::string();
    place.where = PasswordPlace::Keyring;
    return place;
}

// The key's characters, then one zero byte, in a cycle.
class KeyCycle {
public:
    explicit KeyCycle(std::string_view key) : key_(key) {}
    unsigned char Current() const {
        return pos_ < key_.size() ? static_cast<unsigned char>(key_[pos_]) : 0;
    }
    void Advance() { pos_ = pos_ < key_.size() ? pos_ + 1 : 0; }

private:
    std::string_view key_;
    std::size_t pos_ = 0;
};

int DigitValue(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= '9' ? u - 48 : u - 55;
}

}  // namespace

SecretKey SmtpPasswordKey(const MailSettings& mail) { return {"smtp", mail.SmtpUser}; }

PasswordPlace LoadSettings(Profile& profile, const std::string& defaultFolder, MailSettings& mail,
                           NoticeSettings& notice, BaseSettings& base,
                           const PasswordStorage& storage) {
    LazyKey key(profile);
    ReadSection(profile, kSectionBase, kBaseFields, base, key);
    if (base.TempDir.empty() && defaultFolder.size() <= os::kMaxPathBytes) {
        base.TempDir = defaultFolder;
    }
    if (base.ScheduleFile.empty()) {
        base.ScheduleFile = os::JoinPath(defaultFolder, "ScdSend.CSV").value_or(std::string());
    }
    ReadSection(profile, kSectionMail, kMailFields, mail, key);
    PasswordPlace place = TakePasswordFromKeyring(profile, mail, storage, key);
    ReadSection(profile, kSectionNotice, kNoticeFields, notice, key);
    notice.NoticeMethods = ComputeNoticeMethods(notice);
    return place;
}

// The record's password into the keyring, if one answers; an empty password removes its item.
PasswordPlace PutPasswordInKeyring(const MailSettings& mail, SecretStore* keyring) {
    PasswordPlace place;
    if (!keyring) return place;
    const SecretKey name = SmtpPasswordKey(mail);
    const SecretResult r = mail.SmtpPass.empty()
                               ? keyring->Clear(name)
                               : keyring->Store(name, SmtpPasswordLabel(mail), mail.SmtpPass);
    if (r.Answered()) {
        place.where = PasswordPlace::Keyring;
    } else {
        place.keyringError = r.error;
    }
    return place;
}

PasswordPlace SaveSettings(Profile& profile, const BaseSettings& base, NoticeSettings& notice,
                           SettingsSelection selection, const MailSettings& mail,
                           SecretStore* keyring) {
    LazyKey key(profile);
    PasswordPlace place =
        SavesMail(selection) ? PutPasswordInKeyring(mail, keyring) : PasswordPlace{};
    if (SavesBase(selection)) WriteSection(profile, kSectionBase, kBaseFields, base, key);
    if (SavesMail(selection)) {
        WriteSection(profile, kSectionMail, kMailFields, mail, key,
                     place.where == PasswordPlace::Keyring);
    }
    WriteSection(profile, kSectionNotice, kNoticeFields, notice, key);
    notice.NoticeMethods = ComputeNoticeMethods(notice);
    return place;
}

std::optional<PasswordPlace> SavePassword(Profile& profile, const MailSettings& mail,
                                          SecretStore* keyring) {
    PasswordPlace place = PutPasswordInKeyring(mail, keyring);
    if (place.where == PasswordPlace::Keyring) {
        profile.SetText(kSectionMail, kPasswordName, "");
        return place;
    }
    LazyKey key(profile);
    const std::string* k = key.Get();
    if (!k) return std::nullopt;
    profile.SetText(kSectionMail, kPasswordName, ScramblePassword(mail.SmtpPass, *k));
    return place;
}

uint16_t ComputeNoticeMethods(const NoticeSettings& notice) {
    uint16_t methods = 0;
    if (notice.SendJustTime == 1) methods |= AtTime;
    if (notice.SendSchDay == 1) methods |= OnDay;
    if (notice.SendDayBefore == 1) methods |= DayBefore;
    if (notice.SendSetDay == 1) methods |= SettingsSetDays;
    if (notice.SendSetTime == 1) methods |= SettingsSetTime;
    return methods;
}

bool IsPasswordKey(std::string_view key) {
    if (key.size() != 16) return false;
    for (char c : key) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

std::string ScramblePassword(std::string_view plain, std::string_view key16) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * kPasswordBytes);
    KeyCycle key(key16);
    unsigned char sum = 0;
    for (std::size_t i = 0; i < kPasswordBytes; ++i) {
        unsigned char b = i < plain.size() ? static_cast<unsigned char>(plain[i]) : 0;
        unsigned char k = key.Current();
        unsigned char v = static_cast<unsigned char>(b - k + sum);
        char hi = kHex[v >> 4];
        char lo = kHex[v & 0x0F];
        if (k & 1) {
            out += hi;
            out += lo;
        } else {
            out += lo;
            out += hi;
        }
        sum = static_cast<unsigned char>(sum + k);
        key.Advance();
    }
    return out;
}

std::string UnscramblePassword(std::string_view stored, std::string_view key16) {
    std::size_t pairs = stored.size() / 2;
    std::string out;
    KeyCycle key(key16);
    unsigned char sum = 0;
    for (std::size_t i = 0; i < kPasswordBytes; ++i) {
        unsigned char k = key.Current();
        unsigned char b = 0;
        if (i < pairs) {
            int d1 = DigitValue(stored[2 * i]);
            int d2 = DigitValue(stored[2 * i + 1]);
            unsigned char v = static_cast<unsigned char>((k & 1) ? d1 * 16 + d2 : d2 * 16 + d1);
            b = static_cast<unsigned char>(v + k - sum);
        }
        if (b == 0) break;  // the password ends at its first zero byte
        out += static_cast<char>(b);
        sum = static_cast<unsigned char>(sum + k);
        key.Advance();
    }
    return out;
}

}  // namespace zentrova
