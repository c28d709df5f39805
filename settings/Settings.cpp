/*
 * Reads and writes the three settings records (base, mail, notice) through a table of fields per
 * profile section, and decides where the SMTP password lives. LoadSettings and SaveSettings walk
 * each section's field table with ReadSection and WriteSection, sharing one LazyKey so the
 * profile's password key is fetched at most once per call. On load, the keyring step runs after
 * the mail section is read, because it judges the profile's scrambled value against the keyring.
 * On save, the keyring is written first, because its answer decides whether the profile keeps a
 * scrambled copy or an empty one.
 */
#include "settings/Settings.h"

#include <array>
#include <optional>

#include "os/Paths.h"
#include "ports/MethodBits.h"
#include "ports/Profile.h"
#include "settings/SettingFields.h"

namespace zentrova {

namespace {

// The password key is asked for only when a scrambled value is read or written, so a save that
// does not touch MailComSet never needs it.
class LazyKey {
public:
    // The key is cached even when it turns out unusable, so PasswordKey is called at most once per
    // LazyKey.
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

// Fills each field of record from the profile through its member pointer; a missing value falls
// back to the value-initialised record's default. A scrambled field ignores the default and loads
// as empty text when no usable key exists.
template <class Record, std::size_t N>
void ReadSection(Profile& profile, const SettingSection<Record, N>& table, Record& record,
                 LazyKey& key) {
    const Record defaults{};
    const std::string_view section = table.section;
    for (const SettingField<Record>& f : table.fields) {
        switch (f.kind) {
            case SettingKind::Integer:
                record.*f.integer = profile.GetInt(section, f.key, defaults.*f.integer);
                break;
            // The key is asked for only here, so a section without scrambled fields never reads
            // it.
            case SettingKind::Scrambled: {
                std::string stored = profile.GetText(section, f.key, "");
                const std::string* k = key.Get();
                record.*f.text = k ? UnscramblePassword(stored, *k) : std::string();
                break;
            }
            case SettingKind::Path:
                record.*f.text = profile.GetPath(section, f.key, defaults.*f.text);
                break;
            case SettingKind::Text:
                record.*f.text = profile.GetText(section, f.key, defaults.*f.text);
                break;
        }
    }
}

// secretsInKeyring: the keyring has just taken the record's secrets, so the profile keeps none.
template <class Record, std::size_t N>
void WriteSection(Profile& profile, const SettingSection<Record, N>& table, const Record& record,
                  LazyKey& key, bool secretsInKeyring = false) {
    // A scrambled field is left untouched in the profile when no usable key exists and the keyring
    // does not hold it, so a value some key can still read is never replaced.
    const std::string_view section = table.section;
    for (const SettingField<Record>& f : table.fields) {
        switch (f.kind) {
            case SettingKind::Integer:
                profile.SetInt(section, f.key, record.*f.integer);
                break;
            case SettingKind::Scrambled:
                if (secretsInKeyring) {
                    profile.SetText(section, f.key, "");
                } else if (const std::string* k = key.Get()) {
                    profile.SetText(section, f.key, ScramblePassword(record.*f.text, *k));
                }
                break;
            case SettingKind::Path:
                profile.SetPath(section, f.key, record.*f.text);
                break;
            case SettingKind::Text:
                profile.SetText(section, f.key, record.*f.text);
                break;
        }
    }
}

// Fixed length of the scrambled form: passwords are padded or cut to 64 bytes, giving 128 hex
// digits.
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
    // The profile's scrambled value wins only when it is both present and readable; otherwise the
    // keyring is asked. Example: profile non-empty with a usable key and moveToKeyring true, so
    // Store succeeds, the profile value is blanked, and the result is Keyring with moved set.
    PasswordPlace place;
    if (!storage.keyring) return place;
    const SecretKey name = SmtpPasswordKey(mail);
    // This reads the raw stored text, because mail.SmtpPass is already unscrambled and may be
    // empty even when the profile holds something.
    const bool inProfile = !profile.GetText(kSectionMail, kPasswordKey, "").empty();
    if (inProfile && key.Get()) {
        // A reader without the guard keeps the profile's value in SmtpPass, and the result stays
        // Profile.
        if (!storage.moveToKeyring) return place;
        const SecretResult r =
            mail.SmtpPass.empty()
                ? storage.keyring->Clear(name)
                : storage.keyring->Store(name, SmtpPasswordLabel(mail), mail.SmtpPass);
        // The profile is cleared only after the keyring has taken the value, so a failing keyring
        // loses nothing.
        if (!r.Answered()) {
            place.keyringError = r.error;
            return place;
        }
        profile.SetText(kSectionMail, kPasswordKey, "");
        place.where = PasswordPlace::Keyring;
        place.moved = true;
        return place;
    }
    const SecretResult r = storage.keyring->Lookup(name);
    if (!r.Answered()) {
        place.keyringError = r.error;
        return place;
    }
    // An answered lookup that found nothing leaves SmtpPass empty rather than keeping what the
    // profile gave.
    mail.SmtpPass = r.state == SecretResult::State::Done ? r.secret : std::string();
    place.where = PasswordPlace::Keyring;
    return place;
}

// The key's characters, then one zero byte, in a cycle.
class KeyCycle {
public:
    // The position runs 0 to key.size(); at key.size() Current gives the zero byte and Advance
    // wraps to 0. A 16-character key therefore cycles every 17 bytes.
    explicit KeyCycle(std::string_view key) : key_(key) {}
    unsigned char Current() const {
        return pos_ < key_.size() ? static_cast<unsigned char>(key_[pos_]) : 0;
    }
    void Advance() { pos_ = pos_ < key_.size() ? pos_ + 1 : 0; }

private:
    std::string_view key_;
    std::size_t pos_ = 0;
};

// Maps '0'..'9' to 0..9 and 'A'..'F' to 10..15. Example: 'C' gives 67 - 55 = 12.
int DigitValue(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u <= '9' ? u - 48 : u - 55;
}

}  // namespace

SecretKey SmtpPasswordKey(const MailSettings& mail) { return {"smtp", mail.SmtpUser}; }

PasswordPlace LoadSettings(Profile& profile, const std::string& defaultFolder, MailSettings& mail,
                           NoticeSettings& notice, BaseSettings& base,
                           const PasswordStorage& storage) {
    // Base is read first so that TempDir and ScheduleFile can fall back to defaultFolder before
    // the mail and notice sections load.
    LazyKey key(profile);
    ReadSection(profile, kBaseFields, base, key);
    if (base.TempDir.empty() && defaultFolder.size() <= os::kMaxPathBytes) {
        base.TempDir = defaultFolder;
    }
    if (base.ScheduleFile.empty()) {
        base.ScheduleFile = os::JoinPath(defaultFolder, "ScdSend.CSV").value_or(std::string());
    }
    ReadSection(profile, kMailFields, mail, key);
    PasswordPlace place = TakePasswordFromKeyring(profile, mail, storage, key);
    ReadSection(profile, kNoticeFields, notice, key);
    // NoticeMethods is not stored, so it is rebuilt from the five switches after every load.
    notice.NoticeMethods = ComputeNoticeMethods(notice);
    return place;
}

PasswordPlace TakeSmtpPassword(Profile& profile, MailSettings& mail,
                               const PasswordStorage& storage) {
    LazyKey key(profile);
    return TakePasswordFromKeyring(profile, mail, storage, key);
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
    // The keyring goes first so that WriteSection knows whether to blank the profile's SmtpPass.
    // With SettingsSelection::Base the keyring is not touched at all.
    PasswordPlace place =
        SavesMail(selection) ? PutPasswordInKeyring(mail, keyring) : PasswordPlace{};
    if (SavesBase(selection)) WriteSection(profile, kBaseFields, base, key);
    if (SavesMail(selection)) {
        WriteSection(profile, kMailFields, mail, key, place.where == PasswordPlace::Keyring);
    }
    // The notice section is written with every selection.
    WriteSection(profile, kNoticeFields, notice, key);
    notice.NoticeMethods = ComputeNoticeMethods(notice);
    return place;
}

std::optional<PasswordPlace> SavePassword(Profile& profile, const MailSettings& mail,
                                          SecretStore* keyring) {
    // A keyring error is kept in the returned place even when the profile takes the password
    // afterwards.
    PasswordPlace place = PutPasswordInKeyring(mail, keyring);
    if (place.where == PasswordPlace::Keyring) {
        profile.SetText(kSectionMail, kPasswordKey, "");
        return place;
    }
    LazyKey key(profile);
    const std::string* k = key.Get();
    if (!k) return std::nullopt;
    profile.SetText(kSectionMail, kPasswordKey, ScramblePassword(mail.SmtpPass, *k));
    return place;
}

uint16_t ComputeNoticeMethods(const NoticeSettings& notice) {
    uint16_t methods = 0;
    // Example: SendJustTime 1 and SendSetTime 1 give AtTime | SettingsSetTime; a switch holding 2
    // adds nothing.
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
        // 0x20 to 0x7E is the printable ASCII range, so control bytes and any non-ASCII byte
        // reject the key.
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
    // Each byte becomes (byte - keyChar + sum of earlier key chars) mod 256. Its two hex digits go
    // high-first for an odd key char and low-first for an even one. Example: 'a' (0x61) with key
    // char 'A' (0x41, odd) gives 0x20 as "20"; then sum is 0x41, and 'b' (0x62) with 'B' (0x42,
    // even) gives 0x61 as "16".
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
    // An odd trailing digit is ignored, and pairs beyond the stored text count as zero bytes,
    // which end the password.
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
            // Undoes the digit order that ScramblePassword chose from the key char's low bit, then
            // undoes the subtraction and the running sum.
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
